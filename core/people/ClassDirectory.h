#pragma once

#include "core/people/Birthdays.h"
#include "core/people/PersonKeyStore.h"
#include "core/people/PinyinKeys.h"
#include "core/storage/Status.h"

#include <QDate>
#include <QList>
#include <QString>

namespace mb {

class Database;

struct Person {
    PersonKind kind = PersonKind::Teacher;
    qint64 rowId = 0;
    QString name;
    QString sex;
    QDate birthday; // invalid when none is stored or the stored text is not a date
    QString phone;
    QString mobile;
    QString qq;
    QString email;
    PersonKeys keys;
};

} // namespace mb

// Its members are: lists of people grow by moving memory, not by copying each person.
Q_DECLARE_TYPEINFO(mb::Person, Q_RELOCATABLE_TYPE);

namespace mb {

enum class BirthdayFilter {
    None,
    ThisMonth,  // 本月生日: by day of the month
    ComingDays, // 30 天内生日: by the coming date, today first
};

// Every teacher and classmate with their search keys, held in memory so that each keystroke filters without a
// database read. Values, not a live view: load again after the book changes.
class ClassDirectory {
public:
    static constexpr int kComingDays = 30;

    ClassDirectory() = default;
    explicit ClassDirectory(QList<Person> people);

    // Reads the people with their stored keys. Keys that are missing or stale (the refresh was stopped, or a record
    // changed since) are made here, in memory only. Needs ensurePersonKeyStorage (refreshPersonKeys calls it).
    static Result<ClassDirectory> load(Database& db);

    const QList<Person>& people() const { return m_people; }
    qsizetype size() const { return m_people.size(); }
    const Person& at(qsizetype index) const { return m_people[index]; }

    // Indices of the people the query finds (everyone for an empty query) and the birthday filter keeps, in the
    // filter's order; within it (and without a filter) in pinyin order of the names.
    QList<int> select(const QString& query, BirthdayFilter filter = BirthdayFilter::None, QDate today = {}) const;

    // Indices of everyone in pinyin order of the names.
    const QList<int>& nameOrder() const { return m_order; }

private:
    QList<Person> m_people;
    QList<int> m_order;
    // The keys in name order, their text copied in that order too (and shared back with the people): a keystroke
    // reads memory from start to end instead of jumping about, which costs several times more over 100,000 people.
    QList<PersonKeys> m_orderedKeys;
};

} // namespace mb
