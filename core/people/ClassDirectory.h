#pragma once

#include "core/people/Birthdays.h"
#include "core/people/PersonKeyStore.h"
#include "core/people/PinyinKeys.h"
#include "core/storage/Status.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mb {

class Database;

// Which record a person is: the table and the rowid in it.
struct PersonId {
    PersonKind kind = PersonKind::Teacher;
    qint64 rowId = 0;

    bool operator==(const PersonId&) const = default;
    auto operator<=>(const PersonId&) const = default;
};

inline size_t qHash(PersonId id, size_t seed = 0)
{
    return ::qHash(id.rowId * 2 + int(id.kind), seed);
}

// What the directory shows of a person.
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
    PersonKeys keys; // only where a directory is made from people in memory

    PersonId id() const { return {kind, rowId}; }
};

} // namespace mb

// Its members are: lists of people grow by moving memory, not by copying each person.
Q_DECLARE_TYPEINFO(mb::Person, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(mb::PersonId, Q_PRIMITIVE_TYPE);

namespace mb {

enum class BirthdayFilter {
    None,
    ThisMonth,  // 本月生日: by day of the month
    ComingDays, // 30 天内生日: by the coming date, today first
};

// Every teacher and classmate as what finding and ordering them needs: who they are, their search keys, their
// birthday and which names are equal in pinyin order; none of the text a list shows (PersonTexts reads that for the
// rows in view). 32 bytes a person plus the keys' text, in a few flat arrays: people, names and syllables in pinyin
// order, so that a keystroke reads memory from start to end; numbers in the order the book gave them, read from start
// to end by a query of digits. Values, not a live view: load again after the book changes.
class ClassDirectory {
public:
    static constexpr int kComingDays = 30;

    ClassDirectory() = default;
    // From people in memory, with the keys each carries (tests, benchmarks).
    explicit ClassDirectory(const QList<Person>& people);

    // Reads the people with their stored keys. When every key row is fresh, in pinyin order through the key table's
    // order index, without sorting; else in one pass over the key table and one over each table's directory index,
    // sorted here. Keys that are missing or stale (the refresh was stopped, or a record changed since) are made
    // here, in memory only, when `makeMissing`; else those people get no pinyin and are only counted (staleKeys),
    // for a caller that makes them in the book first. Needs ensurePersonKeyStorage (refreshPersonKeys calls it).
    static Result<ClassDirectory> load(Database& db, bool makeMissing = true);

    // What opening the directory does: reads the people; when any key is missing or stale (an older book, records
    // changed by an import) or the key table or the indexes are missing, makes them in the book first with
    // refreshPersonKeys (which reports progress and may be stopped) and reads again.
    static Result<ClassDirectory> loadWithKeys(Database& db, const KeyProgress& progress = {});

    qsizetype size() const { return m_entries.size(); }
    // People are numbered in pinyin order of their names.
    PersonId idAt(qsizetype index) const
    {
        const Entry& e = m_entries[index];
        return {PersonKind(e.kind), e.rowId};
    }
    PersonKind kindAt(qsizetype index) const { return PersonKind(m_entries[index].kind); }
    QDate birthdayAt(qsizetype index) const;
    // The search keys, as PersonKeys (for tests).
    PersonKeys keysAt(qsizetype index) const;
    // Whether the name is equal in pinyin order to the one before it.
    bool sameNameAsPrevious(qsizetype index) const { return m_entries[index].sameName != 0; }
    // The number of a person, or -1.
    qsizetype indexOf(PersonId id) const;
    // People whose keys were made while loading, or who got none (see load), plus key rows without a record.
    int staleKeys() const { return m_staleKeys; }
    // The memory the directory holds, for the benchmarks.
    qsizetype bytes() const;

    // Numbers of the people the query finds (everyone for an empty query) of the kind asked for (every kind
    // without one) and the birthday filter keeps, in the filter's order; within it (and without a filter) in pinyin
    // order of the names.
    QList<int> select(const QString& query, BirthdayFilter filter = BirthdayFilter::None, QDate today = {},
                      std::optional<PersonKind> kind = std::nullopt) const;
    // The first step of select: the people the query finds, of the kind asked for, in pinyin order. Only those of
    // `among` (numbers in pinyin order) when given: what a query this one narrows found.
    QList<int> matching(const PersonQuery& query, std::optional<PersonKind> kind = std::nullopt,
                        const QList<int>* among = nullptr) const;
    // The second: those of `found` the birthday filter keeps, in its order.
    QList<int> keptByBirthday(const QList<int>& found, BirthdayFilter filter, QDate today) const;

    class Builder;
    class OrderedReader;

private:
    struct Entry {
        qint64 rowId;
        quint32 nameAt;      // into m_names: the name normalised for search
        quint32 syllablesAt; // into m_syllables
        quint32 numbersSeq;  // the person's place in m_numbers
        qint32 birthday;     // Julian day, 0 for none
        quint16 nameLength;
        quint16 syllablesLength;
        quint8 kind;
        quint8 sameName; // equal in pinyin order to the one before
    };
    QByteArrayView numbersOf(quint32 seq) const
    {
        return QByteArrayView(m_numbers.constData() + m_numberStarts[seq],
                              m_numberStarts[seq + 1] - m_numberStarts[seq] - 1);
    }
    void indexById();

    QList<Entry> m_entries;
    QString m_names;
    QByteArray m_syllables;
    // Each person's numbers key followed by a zero byte, which no query holds, so a match never spans two people.
    QByteArray m_numbers;
    QList<quint32> m_numberStarts; // where each person's numbers start, and the end
    QList<int> m_numberOwner;      // the number of the person whose numbers these are
    QList<int> m_byId;             // numbers in (kind, rowid) order
    // For each person, whether the name or the syllables hold an ASCII digit; made by the first query of digits.
    mutable std::vector<bool> m_withDigits;
    int m_staleKeys = 0;
};

// Where the text of the people in view comes from: the book, a few dozen rows in one statement, or a list in memory.
class PersonTexts {
public:
    enum class Field { Sex, Phone, Mobile, Qq, Email };

    virtual ~PersonTexts() = default;
    // The people asked for that are there, in any order; one gone since is left out.
    virtual Result<QList<Person>> read(const QList<PersonId>& ids) = 0;
    // One field of everyone, handed over a person at a time, for sorting by it; the text is valid during the call.
    virtual Status readField(Field field, const std::function<void(PersonId, QStringView)>& each) = 0;
};

// From the book, through a connection of its own.
class BookPersonTexts : public PersonTexts {
public:
    explicit BookPersonTexts(Database db);
    ~BookPersonTexts() override;

    Database& database() { return *m_db; }

    Result<QList<Person>> read(const QList<PersonId>& ids) override;
    Status readField(Field field, const std::function<void(PersonId, QStringView)>& each) override;

private:
    std::unique_ptr<Database> m_db;
};

// From people held in memory (tests, benchmarks).
class ListPersonTexts : public PersonTexts {
public:
    explicit ListPersonTexts(const QList<Person>& people);

    Result<QList<Person>> read(const QList<PersonId>& ids) override;
    Status readField(Field field, const std::function<void(PersonId, QStringView)>& each) override;

    // How many people all calls of read() have handed out, for tests of reading on demand.
    qsizetype handedOut() const { return m_handedOut; }

private:
    QHash<PersonId, Person> m_people;
    qsizetype m_handedOut = 0;
};

} // namespace mb
