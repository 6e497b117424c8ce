#include "core/people/ClassDirectory.h"

#include "core/people/NameOrder.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QStringDecoder>
#include <QVarLengthArray>


#include <algorithm>
#include <cstring>
#include <vector>

namespace mb {

// Named, not anonymous: the builder below keeps one as a member.
namespace directory_detail {

// Text read as UTF-8 (SQLite's own form: no conversion by SQLite, which costs an allocation per value), as UTF-16
// in a buffer kept from one value to the next.
class Utf16 {
public:
    QStringView operator()(QByteArrayView utf8)
    {
        m_buffer.resize(utf8.size());
        const QChar* end = m_decoder.appendToBuffer(m_buffer.data(), utf8);
        return QStringView(m_buffer.data(), end - m_buffer.data());
    }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QVarLengthArray<QChar, 64> m_buffer;
};

} // namespace directory_detail

using directory_detail::Utf16;

namespace {

// Names of Han characters only (nearly all of them) are their own search form: no call that makes a new string.
bool isOwnSearchForm(QStringView name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!(u >= 0x4E00 && u <= 0x9FFF) && !(u >= 0x3400 && u <= 0x4DBF))
            return false;
    }
    return true;
}

quint16 clampLength(qsizetype length)
{
    return quint16(qMin<qsizetype>(length, 0xFFFF));
}

// Room for `more` at the end of a buffer that grows by many small appends: doubling, so the copies stay few however
// large it gets (a buffer of several megabytes otherwise grows by copying itself far more often).
template <typename Buffer>
void makeRoom(Buffer& buffer, qsizetype more)
{
    if (buffer.capacity() - buffer.size() < more)
        buffer.reserve(qMax(buffer.capacity() * 2, buffer.size() + more + 4096));
}

// A stored birthday read from its UTF-8 bytes.
QDate birthdayOf(QByteArrayView text)
{
    if (text.size() != 10)
        return {};
    char16_t wide[10];
    for (int i = 0; i < 10; ++i)
        wide[i] = char16_t(uchar(text[i]));
    return parseStoredBirthday(QStringView(wide, 10));
}

bool isAscii(QByteArrayView text)
{
    for (char c : text) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// Gathers people in any order, then lays them out in pinyin order of their names.
class ClassDirectory::Builder {
public:
    // Room for `count` more people.
    void reserve(qsizetype count)
    {
        m_entries.reserve(m_entries.size() + count);
        m_keyOffsets.reserve(m_keyOffsets.size() + count + 1);
        m_names.reserve(m_names.size() + 4 * count);
        m_ascii.reserve(m_ascii.size() + 48 * count);
        m_sortKeys.reserve(m_sortKeys.size() + 24 * count);
    }

    // Starts a person; their numbers follow with addNumber.
    void add(PersonKind kind, qint64 rowId, QStringView name, QDate birthday, QByteArrayView syllables)
    {
        Entry e{};
        e.rowId = rowId;
        e.kind = quint8(kind);
        e.birthday = birthday.isValid() ? qint32(birthday.toJulianDay()) : 0;
        makeRoom(m_names, name.size() + 16);
        makeRoom(m_ascii, syllables.size() + 64);
        makeRoom(m_sortKeys, 64 + 8 * name.size());
        e.nameAt = quint32(m_names.size());
        if (isOwnSearchForm(name))
            m_names.append(name);
        else
            m_names.append(normalizeSearchText(name.toString()));
        e.nameLength = clampLength(m_names.size() - e.nameAt);
        m_names.truncate(e.nameAt + e.nameLength);
        e.asciiAt = quint32(m_ascii.size());
        e.syllablesLength = clampLength(syllables.size());
        m_ascii.append(syllables.first(e.syllablesLength));
        m_numbersAt = m_ascii.size();
        m_entries << e;
        m_keyOffsets << m_sortKeys.size();
        m_order.appendKey(name, m_sortKeys);
    }

    // A number as the book stores it, in UTF-8.
    void addNumber(QByteArrayView utf8)
    {
        if (!isAscii(utf8)) {
            addNumber(m_utf16(utf8));
            return;
        }
        // Digits gathered first and appended at once: QByteArray's append of a single character takes its general
        // insert path, a tenth of a whole load when called per digit.
        QVarLengthArray<char, 64> digits;
        if (m_ascii.size() > m_numbersAt)
            digits.append(' ');
        for (char c : utf8) {
            if (c >= '0' && c <= '9')
                digits.append(c);
        }
        if (digits.size() > (m_ascii.size() > m_numbersAt ? 1 : 0)) {
            makeRoom(m_ascii, digits.size());
            m_ascii.append(digits.constData(), digits.size());
        }
        m_entries.last().numbersLength = clampLength(m_ascii.size() - m_numbersAt);
    }

    void addNumber(QStringView number)
    {
        appendNumberKey(m_ascii, number, m_numbersAt);
        m_entries.last().numbersLength = clampLength(m_ascii.size() - m_numbersAt);
        m_ascii.truncate(m_numbersAt + m_entries.last().numbersLength);
    }

    // For numbers already made into a key.
    void setNumbers(QByteArrayView numbers)
    {
        m_ascii.truncate(m_numbersAt);
        m_entries.last().numbersLength = clampLength(numbers.size());
        m_ascii.append(numbers.first(m_entries.last().numbersLength));
    }

    ClassDirectory finish(int staleKeys)
    {
        m_keyOffsets << m_sortKeys.size();
        const KeyOrder sorted = sortByKeys(m_sortKeys, m_keyOffsets);
        m_sortKeys = QByteArray();
        ClassDirectory d;
        d.m_staleKeys = staleKeys;
        d.m_entries.reserve(m_entries.size());
        d.m_names.reserve(m_names.size());
        d.m_ascii.reserve(m_ascii.size());
        // Copied in pinyin order, keys and all, so a keystroke reads the text from start to end.
        for (qsizetype k = 0; k < sorted.order.size(); ++k) {
            Entry e = m_entries[sorted.order[k]];
            const QStringView name(m_names.constData() + e.nameAt, e.nameLength);
            const QByteArrayView ascii(m_ascii.constData() + e.asciiAt, e.syllablesLength + e.numbersLength);
            e.nameAt = quint32(d.m_names.size());
            e.asciiAt = quint32(d.m_ascii.size());
            e.nameRank = sorted.rank[k];
            d.m_names.append(name);
            d.m_ascii.append(ascii);
            d.m_entries << e;
        }
        // Sorted as plain values side by side rather than through the entries, which a comparison would fetch from
        // all over memory.
        std::vector<std::pair<PersonId, int>> byId;
        byId.reserve(std::size_t(d.m_entries.size()));
        for (qsizetype i = 0; i < d.m_entries.size(); ++i)
            byId.emplace_back(d.idAt(i), int(i));
        std::sort(byId.begin(), byId.end());
        d.m_byId.reserve(d.m_entries.size());
        for (const auto& [id, number] : byId)
            d.m_byId << number;
        return d;
    }

private:
    NameOrder m_order;
    QList<Entry> m_entries;
    QString m_names;
    QByteArray m_ascii;
    qsizetype m_numbersAt = 0;
    QByteArray m_sortKeys;
    QList<qsizetype> m_keyOffsets;
    Utf16 m_utf16;
};

namespace {

// A kind's key rows as read, in rowid order. A person's key row is looked up by rowid while the records come in name
// order, so at random: each row is one record in one buffer (whether today's key maker made it, the lengths, the
// name, the syllables), which costs one fetch from memory where separate arrays cost three.
struct KeyRows {
    QList<qint64> rowIds;
    QList<qint32> offsets; // into packed
    QByteArray packed;
    QByteArray used; // a byte per row: a record has it
    // Rowids are mostly 1 to the number of records: then a row is found by its rowid without a search.
    QList<qint32> byRowId;

    struct Row {
        bool current;
        QByteArrayView name;
        QByteArrayView syllables;
    };

    void add(qint64 rowId, bool current, QByteArrayView name, QByteArrayView syllables)
    {
        const quint16 nameLength = clampLength(name.size());
        const quint16 syllablesLength = clampLength(syllables.size());
        makeRoom(packed, 5 + nameLength + syllablesLength);
        rowIds << rowId;
        offsets << qint32(packed.size());
        // Written in place: appending piece by piece costs more than the bytes themselves.
        const qsizetype at = packed.size();
        packed.resize(at + 5 + nameLength + syllablesLength);
        char* record = packed.data() + at;
        record[0] = char(current ? 1 : 0);
        std::memcpy(record + 1, &nameLength, 2);
        std::memcpy(record + 3, &syllablesLength, 2);
        if (nameLength > 0)
            std::memcpy(record + 5, name.data(), nameLength);
        if (syllablesLength > 0)
            std::memcpy(record + 5 + nameLength, syllables.data(), syllablesLength);
    }

    void index()
    {
        used.fill(0, rowIds.size());
        if (rowIds.isEmpty() || rowIds.first() < 0 || rowIds.last() > 4 * rowIds.size() + 4096)
            return;
        byRowId.fill(-1, rowIds.last() + 1);
        for (qsizetype i = 0; i < rowIds.size(); ++i)
            byRowId[rowIds[i]] = qint32(i);
    }

    // The position of the row with this rowid, or -1.
    qsizetype find(qint64 rowId) const
    {
        if (!byRowId.isEmpty())
            return rowId >= 0 && rowId < byRowId.size() ? byRowId[rowId] : -1;
        const auto it = std::lower_bound(rowIds.cbegin(), rowIds.cend(), rowId);
        return it != rowIds.cend() && *it == rowId ? it - rowIds.cbegin() : -1;
    }

    Row at(qsizetype position) const
    {
        const char* record = packed.constData() + offsets[position];
        quint16 nameLength = 0;
        quint16 syllablesLength = 0;
        std::memcpy(&nameLength, record + 1, 2);
        std::memcpy(&syllablesLength, record + 3, 2);
        return {record[0] != 0, QByteArrayView(record + 5, nameLength),
                QByteArrayView(record + 5 + nameLength, syllablesLength)};
    }
};

Status readKeyRows(Database& db, PersonKind kind, KeyRows& out)
{
    Result<Statement> rows =
        db.prepare(QStringLiteral("SELECT row_id, name, format, syllables FROM mb_person_key WHERE kind = ? ORDER BY row_id"));
    if (!rows)
        return rows.status();
    if (Status s = rows->bind(1, int(kind)); !s)
        return s;
    // Text is read as UTF-8 bytes, SQLite's own form: no conversion and no allocation per value.
    Status s = rows->forEachRow([&] {
        out.add(rows->columnInt64(0), rows->columnInt64(2) == kSyllablesFormat, rows->columnBytes(1),
                rows->columnBytes(3));
    });
    out.index();
    return s;
}

// One table's people through its directory index, their keys from the key rows where those are fresh.
Status readKind(Database& db, PersonKind kind, bool keyTable, bool makeMissing, ClassDirectory::Builder& out,
                int& stale)
{
    KeyRows keys;
    if (keyTable) {
        if (Status s = readKeyRows(db, kind, keys); !s)
            return s;
    }
    // Every column read here is in the kind's covering index (see PersonKeyStore.h): no record page is read.
    Result<Statement> rows = db.prepare(QStringLiteral("SELECT rowid, \"姓名\", \"生日\", \"电话\", \"手机\", \"QQ\" FROM %1")
                                            .arg(quoteIdentifier(tableOf(kind).name)));
    if (!rows)
        return rows.status();
    out.reserve(keys.rowIds.size());
    const PinyinKeyMaker* maker = nullptr;
    QByteArray made;
    Utf16 nameText;
    Status read = rows->forEachRow([&] {
        const qint64 rowId = rows->columnInt64(0);
        const QByteArrayView nameBytes = rows->columnBytes(1);
        const QStringView name = nameText(nameBytes);
        const qsizetype position = keys.find(rowId);
        QByteArrayView syllables;
        bool fresh = false;
        if (position >= 0) {
            keys.used[position] = 1;
            const KeyRows::Row key = keys.at(position);
            // Compared exactly: the name column ignores Latin case, the keys need not.
            fresh = key.current && key.name == nameBytes;
            if (fresh)
                syllables = key.syllables;
        }
        if (!fresh) {
            ++stale;
            if (makeMissing) {
                if (!maker)
                    maker = &PinyinKeyMaker::shared();
                made = maker->syllables(name.toString());
                syllables = made;
            }
        }
        out.add(kind, rowId, name, birthdayOf(rows->columnBytes(2)), syllables);
        for (int column = 3; column <= 5; ++column)
            out.addNumber(rows->columnBytes(column));
    });
    if (!read)
        return read;
    for (char used : std::as_const(keys.used))
        stale += used ? 0 : 1; // a key row whose record is gone
    return Status::ok();
}

} // namespace

ClassDirectory::ClassDirectory(const QList<Person>& people)
{
    Builder builder;
    builder.reserve(people.size());
    for (const Person& p : people) {
        builder.add(p.kind, p.rowId, p.name, p.birthday, p.keys.syllables);
        builder.setNumbers(p.keys.numbers);
    }
    *this = builder.finish(0);
}

Result<ClassDirectory> ClassDirectory::load(Database& db, bool makeMissing)
{
    Result<bool> keyTable = db.hasTable(kPersonKeyTable);
    if (!keyTable)
        return keyTable.status();
    Builder builder;
    int stale = 0;
    for (PersonKind kind : kPersonKinds) {
        if (Status s = readKind(db, kind, keyTable.value(), makeMissing, builder, stale); !s)
            return s;
    }
    return builder.finish(stale);
}

Result<ClassDirectory> ClassDirectory::loadWithKeys(Database& db, const KeyProgress& progress)
{
    Result<bool> ready = personKeyStorageExists(db);
    if (!ready)
        return ready.status();
    if (ready.value()) {
        Result<ClassDirectory> directory = load(db, false);
        if (!directory || directory->staleKeys() == 0)
            return directory;
    }
    if (Result<KeyRefresh> made = refreshPersonKeys(db, progress); !made)
        return made.status();
    return load(db, true);
}

QDate ClassDirectory::birthdayAt(qsizetype index) const
{
    const qint32 day = m_entries[index].birthday;
    return day ? QDate::fromJulianDay(day) : QDate();
}

PersonKeys ClassDirectory::keysAt(qsizetype index) const
{
    const Entry& e = m_entries[index];
    return {QString(m_names.constData() + e.nameAt, e.nameLength),
            QByteArray(m_ascii.constData() + e.asciiAt, e.syllablesLength),
            QByteArray(m_ascii.constData() + e.asciiAt + e.syllablesLength, e.numbersLength)};
}

qsizetype ClassDirectory::indexOf(PersonId id) const
{
    auto it = std::lower_bound(m_byId.cbegin(), m_byId.cend(), id, [this](int i, PersonId v) { return idAt(i) < v; });
    return it != m_byId.cend() && idAt(*it) == id ? *it : -1;
}

qsizetype ClassDirectory::bytes() const
{
    return sizeof(*this) + m_entries.capacity() * qsizetype(sizeof(Entry)) + m_names.capacity() * 2 +
           m_ascii.capacity() + m_byId.capacity() * qsizetype(sizeof(int));
}

QList<int> ClassDirectory::select(const QString& query, BirthdayFilter filter, QDate today,
                                  std::optional<PersonKind> kind) const
{
    const PersonQuery q(query);
    const int onlyKind = kind ? int(*kind) : -1;
    QList<int> found;
    const QChar* names = m_names.constData();
    const char* ascii = m_ascii.constData();
    for (qsizetype k = 0; k < m_entries.size(); ++k) {
        const Entry& e = m_entries[k];
        if (onlyKind >= 0 && e.kind != onlyKind)
            continue;
        if (q.isEmpty() || q.matches(QStringView(names + e.nameAt, e.nameLength),
                                     QByteArrayView(ascii + e.asciiAt, e.syllablesLength),
                                     QByteArrayView(ascii + e.asciiAt + e.syllablesLength, e.numbersLength)))
            found << int(k);
    }
    if (filter == BirthdayFilter::None)
        return found;

    QList<QDate> birthdays;
    birthdays.reserve(found.size());
    for (int i : std::as_const(found))
        birthdays << birthdayAt(i);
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

// ---------------------------------------------------------------- texts

namespace {

QString fieldColumn(PersonTexts::Field field)
{
    switch (field) {
    case PersonTexts::Field::Sex:
        return QStringLiteral("性别");
    case PersonTexts::Field::Phone:
        return QStringLiteral("电话");
    case PersonTexts::Field::Mobile:
        return QStringLiteral("手机");
    case PersonTexts::Field::Qq:
        return QStringLiteral("QQ");
    case PersonTexts::Field::Email:
        return QStringLiteral("E-Mail");
    }
    return {};
}

const QString& fieldOf(const Person& p, PersonTexts::Field field)
{
    switch (field) {
    case PersonTexts::Field::Sex:
        return p.sex;
    case PersonTexts::Field::Phone:
        return p.phone;
    case PersonTexts::Field::Mobile:
        return p.mobile;
    case PersonTexts::Field::Qq:
        return p.qq;
    case PersonTexts::Field::Email:
        break;
    }
    return p.email;
}

} // namespace

BookPersonTexts::BookPersonTexts(Database db) : m_db(std::make_unique<Database>(std::move(db))) {}

BookPersonTexts::~BookPersonTexts() = default;

Result<QList<Person>> BookPersonTexts::read(const QList<PersonId>& ids)
{
    QList<Person> out;
    out.reserve(ids.size());
    for (PersonKind kind : kPersonKinds) {
        QStringList rowIds;
        for (const PersonId& id : ids) {
            if (id.kind == kind)
                rowIds << QString::number(id.rowId);
        }
        if (rowIds.isEmpty())
            continue;
        // By rowid, a record page each: the columns read come before the photo, which is never read. The rowids are
        // numbers this program made, written into the statement so that one statement serves any count.
        Result<Statement> rows = m_db->prepare(
            QStringLiteral("SELECT rowid, \"姓名\", \"性别\", \"生日\", \"电话\", \"手机\", \"QQ\", \"E-Mail\" FROM %1 "
                           "WHERE rowid IN (%2)")
                .arg(quoteIdentifier(tableOf(kind).name), rowIds.join(QLatin1Char(','))));
        if (!rows)
            return rows.status();
        if (Status s = rows->forEachRow([&] {
                Person p;
                p.kind = kind;
                p.rowId = rows->columnInt64(0);
                p.name = rows->columnText(1).toString();
                p.sex = rows->columnText(2).toString();
                p.birthday = parseStoredBirthday(rows->columnText(3));
                p.phone = rows->columnText(4).toString();
                p.mobile = rows->columnText(5).toString();
                p.qq = rows->columnText(6).toString();
                p.email = rows->columnText(7).toString();
                out << std::move(p);
            });
            !s)
            return s;
    }
    return out;
}

Status BookPersonTexts::readField(Field field, const std::function<void(PersonId, QStringView)>& each)
{
    for (PersonKind kind : kPersonKinds) {
        // The directory index covers the column: no record page is read.
        Result<Statement> rows = m_db->prepare(QStringLiteral("SELECT rowid, %1 FROM %2")
                                                   .arg(quoteIdentifier(fieldColumn(field)),
                                                        quoteIdentifier(tableOf(kind).name)));
        if (!rows)
            return rows.status();
        if (Status s = rows->forEachRow([&] { each({kind, rows->columnInt64(0)}, rows->columnText(1)); }); !s)
            return s;
    }
    return Status::ok();
}

ListPersonTexts::ListPersonTexts(const QList<Person>& people)
{
    for (const Person& p : people) {
        Person& kept = m_people[p.id()];
        kept = p;
        kept.keys = {};
    }
}

Result<QList<Person>> ListPersonTexts::read(const QList<PersonId>& ids)
{
    QList<Person> out;
    for (const PersonId& id : ids) {
        if (const auto it = m_people.constFind(id); it != m_people.cend())
            out << *it;
    }
    m_handedOut += out.size();
    return out;
}

Status ListPersonTexts::readField(Field field, const std::function<void(PersonId, QStringView)>& each)
{
    for (auto it = m_people.cbegin(); it != m_people.cend(); ++it)
        each(it.key(), fieldOf(*it, field));
    return Status::ok();
}

} // namespace mb
