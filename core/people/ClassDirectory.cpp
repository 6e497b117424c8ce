#include "core/people/ClassDirectory.h"

#include "core/people/NameOrder.h"
#include "storage/Database.h"
#include "storage/Schema.h"

namespace mb {

namespace {

Status readKind(Database& db, PersonKind kind, QList<Person>& out)
{
    // Every column read here is in the kind's covering index (see PersonKeyStore.h): no record page is read.
    Result<Statement> rows = db.prepare(
        QStringLiteral("SELECT t.rowid, t.\"姓名\", t.\"生日\", t.\"电话\", t.\"手机\", t.\"QQ\", k.name, k.syllables, "
                       "k.format FROM %1 AS t LEFT JOIN mb_person_key AS k ON k.kind = ? AND k.row_id = t.rowid")
            .arg(quoteIdentifier(tableOf(kind).name)));
    if (!rows)
        return rows.status();
    if (Status s = rows->bind(1, int(kind)); !s)
        return s;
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
        p.keys.name = normalizeSearchText(p.name);
        p.keys.numbers = numberKeys({p.phone, p.mobile, p.qq});
        const bool fresh = !rows->columnIsNull(6) && rows->column(6).toString() == p.name &&
                           rows->columnInt64(8) == kSyllablesFormat;
        if (fresh) {
            p.keys.syllables = rows->column(7).toString().toLatin1();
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
    for (int i : m_order) {
        if (q.matches(m_people[i].keys))
            found << i;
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
