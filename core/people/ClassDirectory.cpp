#include "core/people/ClassDirectory.h"

#include "core/people/NameOrder.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

namespace mb {

namespace {

Status readKind(Database& db, PersonKind kind, QList<Person>& out)
{
    Result<QHash<qint64, StoredKey>> keys = readPersonKeys(db, kind);
    if (!keys)
        return keys.status();
    // Every column read here is in the kind's covering index (see PersonKeyStore.h): no record page is read.
    Result<Statement> rows = db.prepare(QStringLiteral("SELECT rowid, \"姓名\", \"生日\", \"电话\", \"手机\", \"QQ\", \"性别\", \"E-Mail\" FROM %1")
                                            .arg(quoteIdentifier(tableOf(kind).name)));
    if (!rows)
        return rows.status();
    out.reserve(out.size() + keys->size());
    const PinyinKeyMaker* maker = nullptr;
    for (;;) {
        Result<bool> row = rows->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        Person p;
        p.kind = kind;
        p.rowId = rows->columnInt64(0);
        p.name = rows->column(1).toString();
        p.birthday = parseStoredBirthday(rows->column(2).toString());
        p.phone = rows->column(3).toString();
        p.mobile = rows->column(4).toString();
        p.qq = rows->column(5).toString();
        p.sex = rows->column(6).toString();
        p.email = rows->column(7).toString();
        p.keys.name = normalizeSearchText(p.name);
        p.keys.numbers = numberKeys({p.phone, p.mobile, p.qq});
        if (const auto key = keys->constFind(p.rowId); key != keys->cend() && isFresh(*key, p.name)) {
            p.keys.syllables = key->syllables;
        } else {
            if (!maker)
                maker = &PinyinKeyMaker::shared();
            p.keys.syllables = maker->syllables(p.name);
        }
        out << std::move(p);
    }
    return Status::ok();
}

} // namespace

ClassDirectory::ClassDirectory(QList<Person> people) : m_people(std::move(people))
{
    QList<QString> names;
    names.reserve(m_people.size());
    for (const Person& p : std::as_const(m_people))
        names << p.name;
    m_order = NameOrder().sorted(names);
    m_orderedKeys.reserve(m_order.size());
    for (int i : std::as_const(m_order)) {
        PersonKeys& keys = m_people[i].keys;
        keys = {QString(keys.name.constData(), keys.name.size()),
                QByteArray(keys.syllables.constData(), keys.syllables.size()),
                QByteArray(keys.numbers.constData(), keys.numbers.size())};
        m_orderedKeys << keys;
    }
}

Result<ClassDirectory> ClassDirectory::load(Database& db)
{
    QList<Person> people;
    for (PersonKind kind : {PersonKind::Teacher, PersonKind::Classmate}) {
        if (Status s = readKind(db, kind, people); !s)
            return s;
    }
    return ClassDirectory(std::move(people));
}

QList<int> ClassDirectory::select(const QString& query, BirthdayFilter filter, QDate today) const
{
    const PersonQuery q(query);
    QList<int> found;
    for (qsizetype k = 0; k < m_orderedKeys.size(); ++k) {
        if (q.matches(m_orderedKeys[k]))
            found << m_order[k];
    }
    if (filter == BirthdayFilter::None)
        return found;

    QList<QDate> birthdays;
    birthdays.reserve(found.size());
    for (int i : std::as_const(found))
        birthdays << m_people[i].birthday;
    QList<int> out;
    if (filter == BirthdayFilter::ThisMonth) {
        for (int k : birthdaysThisMonth(birthdays, today))
            out << found[k];
    } else {
        for (const UpcomingBirthday& b : upcomingBirthdays(birthdays, today, kComingDays))
            out << found[b.index];
    }
    return out;
}

} // namespace mb
