#include "core/people/ClassDirectory.h"

#include "core/people/NameOrder.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QStringDecoder>
#include <QVarLengthArray>


#include <algorithm>
#include <cstring>
#include <limits>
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

// Appends the digits of an ASCII number to the numbers key that starts at `start` in `numbers`, after a space when
// the key has a number already; a number without digits adds nothing. Digits gathered first and appended at once:
// QByteArray's append of a single character takes its general insert path, a tenth of a whole load when called per
// digit.
void appendAsciiDigits(QByteArray& numbers, QByteArrayView utf8, qsizetype start)
{
    QVarLengthArray<char, 64> digits;
    if (numbers.size() > start)
        digits.append(' ');
    for (char c : utf8) {
        if (c >= '0' && c <= '9')
            digits.append(c);
    }
    if (digits.size() > (numbers.size() > start ? 1 : 0)) {
        makeRoom(numbers, digits.size() + 1);
        numbers.append(digits.constData(), digits.size());
    }
}

} // namespace

// Gathers people in any order, then lays them out in pinyin order of their names. Numbers stay in the order given.
class ClassDirectory::Builder {
public:
    // Appends a person's name in its search form and their syllables to the directory's buffers and points the entry
    // at them; whether the name was its own search form already.
    static bool appendSearchForms(ClassDirectory& d, Entry& e, QStringView name, QByteArrayView syllables)
    {
        makeRoom(d.m_names, name.size() + 16);
        makeRoom(d.m_syllables, syllables.size() + 64);
        e.nameAt = quint32(d.m_names.size());
        const bool ownForm = isOwnSearchForm(name);
        if (ownForm)
            d.m_names.append(name);
        else
            d.m_names.append(normalizeSearchText(name.toString()));
        e.nameLength = clampLength(d.m_names.size() - e.nameAt);
        d.m_names.truncate(e.nameAt + e.nameLength);
        e.syllablesAt = quint32(d.m_syllables.size());
        e.syllablesLength = clampLength(syllables.size());
        d.m_syllables.append(syllables.first(e.syllablesLength));
        return ownForm;
    }

    // Room for `count` more people.
    void reserve(qsizetype count)
    {
        m_d.m_entries.reserve(m_d.m_entries.size() + count);
        m_keyOffsets.reserve(m_keyOffsets.size() + count + 1);
        m_d.m_names.reserve(m_d.m_names.size() + 4 * count);
        m_d.m_syllables.reserve(m_d.m_syllables.size() + 16 * count);
        m_d.m_numbers.reserve(m_d.m_numbers.size() + 32 * count);
        m_d.m_numberStarts.reserve(m_d.m_numberStarts.size() + count + 1);
        m_sortKeys.reserve(m_sortKeys.size() + 24 * count);
    }

    // Starts a person, with the sort key of their name when it was kept; their numbers follow with addNumber.
    void add(PersonKind kind, qint64 rowId, QStringView name, QDate birthday, QByteArrayView syllables,
             std::optional<QByteArrayView> sortKey = std::nullopt)
    {
        closeNumbers();
        Entry e{};
        e.rowId = rowId;
        e.kind = quint8(kind);
        e.birthday = birthday.isValid() ? qint32(birthday.toJulianDay()) : 0;
        e.numbersSeq = quint32(m_d.m_entries.size());
        appendSearchForms(m_d, e, name, syllables);
        m_d.m_entries << e;
        m_numbersAt = m_d.m_numbers.size();
        m_d.m_numberStarts << quint32(m_numbersAt);
        m_open = true;
        m_keyOffsets << m_sortKeys.size();
        if (sortKey) {
            makeRoom(m_sortKeys, sortKey->size());
            m_sortKeys.append(*sortKey);
        } else {
            makeRoom(m_sortKeys, 64 + 8 * name.size());
            m_order.appendKey(name, m_sortKeys);
        }
    }

    // A number as the book stores it, in UTF-8.
    void addNumber(QByteArrayView utf8)
    {
        if (!isAscii(utf8)) {
            addNumber(m_utf16(utf8));
            return;
        }
        QByteArray& numbers = m_d.m_numbers;
        appendAsciiDigits(numbers, utf8, m_numbersAt);
        numbers.truncate(m_numbersAt + clampLength(numbers.size() - m_numbersAt));
    }

    void addNumber(QStringView number)
    {
        appendNumberKey(m_d.m_numbers, number, m_numbersAt);
        m_d.m_numbers.truncate(m_numbersAt + clampLength(m_d.m_numbers.size() - m_numbersAt));
    }

    // For numbers already made into a key.
    void setNumbers(QByteArrayView numbers)
    {
        m_d.m_numbers.truncate(m_numbersAt);
        m_d.m_numbers.append(numbers.first(clampLength(numbers.size())));
    }

    ClassDirectory finish(int staleKeys)
    {
        closeNumbers();
        m_d.m_numberStarts << quint32(m_d.m_numbers.size());
        m_keyOffsets << m_sortKeys.size();
        const KeyOrder sorted = sortByKeys(m_sortKeys, m_keyOffsets);
        m_sortKeys = QByteArray();
        m_keyOffsets = {};
        ClassDirectory d;
        d.m_staleKeys = staleKeys;
        d.m_entries.reserve(m_d.m_entries.size());
        d.m_names.reserve(m_d.m_names.size());
        d.m_syllables.reserve(m_d.m_syllables.size());
        d.m_numberOwner.resize(m_d.m_entries.size());
        // Copied in pinyin order, so a keystroke reads the text from start to end.
        for (qsizetype k = 0; k < sorted.order.size(); ++k) {
            Entry e = m_d.m_entries[sorted.order[k]];
            const QStringView name(m_d.m_names.constData() + e.nameAt, e.nameLength);
            const QByteArrayView syllables(m_d.m_syllables.constData() + e.syllablesAt, e.syllablesLength);
            e.nameAt = quint32(d.m_names.size());
            e.syllablesAt = quint32(d.m_syllables.size());
            e.sameName = k > 0 && sorted.rank[k] == sorted.rank[k - 1] ? 1 : 0;
            d.m_names.append(name);
            d.m_syllables.append(syllables);
            d.m_numberOwner[e.numbersSeq] = int(k);
            d.m_entries << e;
        }
        m_d.m_entries = QList<Entry>();
        m_d.m_names = QString();
        m_d.m_syllables = QByteArray();
        d.m_numbers = std::move(m_d.m_numbers);
        d.m_numberStarts = std::move(m_d.m_numberStarts);
        d.indexById();
        return d;
    }

private:
    // Ends the numbers of the person before.
    void closeNumbers()
    {
        if (!m_open)
            return;
        makeRoom(m_d.m_numbers, 1);
        m_d.m_numbers.append('\0');
        m_open = false;
    }

    NameOrder m_order;
    ClassDirectory m_d; // in the order given
    qsizetype m_numbersAt = 0;
    bool m_open = false;
    QByteArray m_sortKeys;
    QList<qsizetype> m_keyOffsets;
    Utf16 m_utf16;
};

void ClassDirectory::indexById()
{
    // Sorted as plain values side by side rather than through the entries, which a comparison would fetch from all
    // over memory.
    std::vector<std::pair<PersonId, int>> byId;
    byId.reserve(std::size_t(m_entries.size()));
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        byId.emplace_back(idAt(i), int(i));
    std::sort(byId.begin(), byId.end());
    m_byId.clear();
    m_byId.reserve(m_entries.size());
    for (const auto& [id, number] : byId)
        m_byId << number;
}

namespace {

// A kind's key rows as read, in rowid order. A person's key row is looked up by rowid while the records come in name
// order, so at random: each row is one record in one buffer (whether today's key maker made it, the lengths, the
// name, the syllables, the sort key), which costs one fetch from memory where separate arrays cost several.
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
        QByteArrayView sortKey;
    };

    void add(qint64 rowId, bool current, QByteArrayView name, QByteArrayView syllables, QByteArrayView sortKey)
    {
        const quint16 nameLength = clampLength(name.size());
        const quint16 syllablesLength = clampLength(syllables.size());
        const quint16 keyLength = clampLength(sortKey.size());
        const qsizetype size = 7 + nameLength + syllablesLength + keyLength;
        makeRoom(packed, size);
        rowIds << rowId;
        offsets << qint32(packed.size());
        // Written in place: appending piece by piece costs more than the bytes themselves.
        const qsizetype at = packed.size();
        packed.resize(at + size);
        char* record = packed.data() + at;
        record[0] = char(current ? 1 : 0);
        std::memcpy(record + 1, &nameLength, 2);
        std::memcpy(record + 3, &syllablesLength, 2);
        std::memcpy(record + 5, &keyLength, 2);
        if (nameLength > 0)
            std::memcpy(record + 7, name.data(), nameLength);
        if (syllablesLength > 0)
            std::memcpy(record + 7 + nameLength, syllables.data(), syllablesLength);
        if (keyLength > 0)
            std::memcpy(record + 7 + nameLength + syllablesLength, sortKey.data(), keyLength);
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
        quint16 keyLength = 0;
        std::memcpy(&nameLength, record + 1, 2);
        std::memcpy(&syllablesLength, record + 3, 2);
        std::memcpy(&keyLength, record + 5, 2);
        return {record[0] != 0, QByteArrayView(record + 7, nameLength),
                QByteArrayView(record + 7 + nameLength, syllablesLength),
                QByteArrayView(record + 7 + nameLength + syllablesLength, keyLength)};
    }
};

Status readKeyRows(Database& db, PersonKind kind, bool orderColumns, KeyRows& out)
{
    // A table older than the order columns: every row is stale, read as of no order version.
    Result<Statement> rows = db.prepare(
        orderColumns ? QStringLiteral("SELECT row_id, name, format, syllables, order_version, sort_key FROM mb_person_key "
                                      "WHERE kind = ? ORDER BY row_id")
                     : QStringLiteral("SELECT row_id, name, format, syllables, 0, x'' FROM mb_person_key WHERE kind = ? "
                                      "ORDER BY row_id"));
    if (!rows)
        return rows.status();
    if (Status s = rows->bind(1, int(kind)); !s)
        return s;
    const qint64 version = nameOrderVersion();
    // Text is read as UTF-8 bytes, SQLite's own form: no conversion and no allocation per value.
    Status s = rows->forEachRow([&] {
        out.add(rows->columnInt64(0), rows->columnInt64(2) == kSyllablesFormat && rows->columnInt64(4) == version,
                rows->columnBytes(1), rows->columnBytes(3), rows->columnBytes(5));
    });
    out.index();
    return s;
}

const QString& directorySelect(PersonKind kind)
{
    // Every column read here is in the kind's covering index (see PersonKeyStore.h): no record page is read.
    static const QString teacher =
        QStringLiteral("SELECT rowid, \"姓名\", \"生日\", \"电话\", \"手机\", \"QQ\" FROM %1").arg(quoteIdentifier(tableOf(PersonKind::Teacher).name));
    static const QString classmate =
        QStringLiteral("SELECT rowid, \"姓名\", \"生日\", \"电话\", \"手机\", \"QQ\" FROM %1").arg(quoteIdentifier(tableOf(PersonKind::Classmate).name));
    return kind == PersonKind::Teacher ? teacher : classmate;
}

// One table's people through its directory index, their keys from the key rows where those are fresh.
Status readKind(Database& db, PersonKind kind, bool keyTable, bool orderColumns, bool makeMissing,
                ClassDirectory::Builder& out, int& stale)
{
    KeyRows keys;
    if (keyTable) {
        if (Status s = readKeyRows(db, kind, orderColumns, keys); !s)
            return s;
    }
    Result<Statement> rows = db.prepare(directorySelect(kind));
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
        std::optional<QByteArrayView> sortKey;
        bool fresh = false;
        if (position >= 0) {
            keys.used[position] = 1;
            const KeyRows::Row key = keys.at(position);
            // Compared exactly: the name column ignores Latin case, the keys need not.
            fresh = key.current && key.name == nameBytes;
            if (fresh) {
                syllables = key.syllables;
                sortKey = key.sortKey;
            }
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
        out.add(kind, rowId, name, birthdayOf(rows->columnBytes(2)), syllables, sortKey);
        for (int column = 3; column <= 5; ++column)
            out.addNumber(rows->columnBytes(column));
    });
    if (!read)
        return read;
    for (char used : std::as_const(keys.used))
        stale += used ? 0 : 1; // a key row whose record is gone
    return Status::ok();
}

// The largest rowid of a table, which bounds how many people it has: read from the end of its b-tree.
Result<qint64> largestRowId(Database& db, PersonKind kind)
{
    Result<Statement> stmt =
        db.prepare(QStringLiteral("SELECT max(rowid) FROM %1").arg(quoteIdentifier(tableOf(kind).name)));
    if (!stmt)
        return stmt.status();
    Result<bool> row = stmt->step();
    if (!row)
        return row.status();
    return row.value() ? stmt->columnInt64(0) : 0;
}

} // namespace

// Ends a pass over rows early; never returned from the pass that gets it.
static const Status kStopReading = Status::error(Status::Code::DatabaseEngine);

// Reads a book whose key rows are all fresh: the key rows in pinyin order through the order index, then each
// table's directory index for the birthdays and numbers. Gives up (nothing, no error) at the first sign that a key
// row is stale or missing, or rowids too sparse to look up directly; load then takes the general way.
class ClassDirectory::OrderedReader {
public:
    Result<std::optional<ClassDirectory>> read(Database& db)
    {
        qint64 bound = 0;
        for (PersonKind kind : kPersonKinds) {
            Result<qint64> largest = largestRowId(db, kind);
            if (!largest)
                return largest.status();
            // Rowids far beyond any class's size (records given numbers of their own) would make the table that
            // finds a person by rowid large: the general way searches instead.
            if (largest.value() < 0 || largest.value() > 16 * 1024 * 1024)
                return std::optional<ClassDirectory>();
            m_slots[int(kind)].fill(-1, largest.value() + 1);
            bound += largest.value();
        }
        // Rowids are mostly 1 to the number of records, so this is close to the number of people.
        m_d.m_entries.reserve(bound);
        m_d.m_names.reserve(3 * bound);
        m_d.m_syllables.reserve(15 * bound);
        if (Result<bool> done = readKeys(db); !done || !done.value())
            return done ? Result<std::optional<ClassDirectory>>(std::optional<ClassDirectory>()) : done.status();
        m_d.m_numbers.reserve(31 * m_d.m_entries.size());
        m_d.m_numberStarts.reserve(m_d.m_entries.size() + 1);
        m_d.m_numberOwner.fill(-1, m_d.m_entries.size());
        m_seq = 0;
        for (PersonKind kind : kPersonKinds) {
            if (Result<bool> done = readRecords(db, kind); !done || !done.value())
                return done ? Result<std::optional<ClassDirectory>>(std::optional<ClassDirectory>()) : done.status();
        }
        if (m_seq != m_d.m_entries.size())
            return std::optional<ClassDirectory>(); // a key row whose record is gone
        m_d.m_numberStarts << quint32(m_d.m_numbers.size());
        orderTies();
        // Numbers in (kind, rowid) order, by walking the rowids: no sort.
        m_d.m_byId.reserve(m_d.m_entries.size());
        for (const QList<qint32>& byRow : m_slots) {
            for (qint32 number : byRow) {
                if (number >= 0)
                    m_d.m_byId << number;
            }
        }
        return std::optional<ClassDirectory>(std::move(m_d));
    }

private:
    Result<bool> readKeys(Database& db)
    {
        // The order index holds every column read, in pinyin order (SQLite compares blobs as the keys compare).
        Result<Statement> rows = db.prepare(
            QStringLiteral("SELECT kind, row_id, name, syllables, format, order_version, sort_key FROM mb_person_key "
                           "INDEXED BY mb_person_key_order ORDER BY sort_key"));
        if (!rows)
            return rows.status();
        const qint64 version = nameOrderVersion();
        QVarLengthArray<char, 64> previousKey;
        bool fresh = true;
        Status s = rows->forEachRow([&]() -> Status {
            const qint64 kind = rows->columnInt64(0);
            const qint64 rowId = rows->columnInt64(1);
            if (rows->columnInt64(4) != kSyllablesFormat || rows->columnInt64(5) != version || kind < 0 || kind > 1 ||
                rowId < 0 || rowId >= m_slots[kind].size() || m_d.m_entries.size() >= std::numeric_limits<int>::max()) {
                fresh = false;
                return kStopReading;
            }
            const QByteArrayView nameBytes = rows->columnBytes(2);
            const QByteArrayView syllables = rows->columnBytes(3);
            const QByteArrayView sortKey = rows->columnBytes(6);
            const QStringView name = m_utf16(nameBytes);
            Entry e{};
            e.rowId = rowId;
            e.kind = quint8(kind);
            e.sameName =
                !m_d.m_entries.isEmpty() && sortKey == QByteArrayView(previousKey.constData(), previousKey.size()) ? 1 : 0;
            previousKey.clear();
            previousKey.append(sortKey.data(), sortKey.size());
            const bool ownForm = Builder::appendSearchForms(m_d, e, name, syllables);
            const int number = int(m_d.m_entries.size());
            // The name as stored, where the search form is not it, to tell whether the record still has it.
            if (!ownForm || e.nameLength != name.size()) {
                m_originals.push_back({number, quint32(m_originalBytes.size()), quint32(nameBytes.size())});
                m_originalBytes.append(nameBytes);
            }
            if (m_slots[kind][rowId] >= 0) {
                fresh = false;
                return kStopReading;
            }
            m_slots[kind][rowId] = number;
            m_d.m_entries << e;
            return Status::ok();
        });
        if (!fresh)
            return false;
        if (!s)
            return s;
        return true;
    }

    // Whether the name the key row of person `number` was made from is `recordName` (UTF-8, and as UTF-16).
    bool sameName(int number, QByteArrayView recordName, QStringView recordText) const
    {
        const auto original = std::lower_bound(m_originals.cbegin(), m_originals.cend(), number,
                                               [](const Original& o, int n) { return o.number < n; });
        if (original != m_originals.cend() && original->number == number)
            return QByteArrayView(m_originalBytes.constData() + original->at, original->length) == recordName;
        const Entry& e = m_d.m_entries[number];
        return QStringView(m_d.m_names.constData() + e.nameAt, e.nameLength) == recordText;
    }

    Result<bool> readRecords(Database& db, PersonKind kind)
    {
        Result<Statement> rows = db.prepare(directorySelect(kind));
        if (!rows)
            return rows.status();
        m_pending.clear();
        m_pendingNames.clear();
        bool fresh = true;
        Status s = rows->forEachRow([&]() -> Status {
            // The numbers and the birthday now, in the order read; the person they belong to, whom the rowid finds
            // anywhere in memory, a batch at a time (see settle).
            const qint64 rowId = rows->columnInt64(0);
            const QByteArrayView nameBytes = rows->columnBytes(1);
            const QDate birthday = birthdayOf(rows->columnBytes(2));
            m_pending.push_back({rowId, quint32(m_seq), birthday.isValid() ? qint32(birthday.toJulianDay()) : 0,
                                 quint32(m_pendingNames.size()), quint32(nameBytes.size()), -1});
            m_pendingNames.append(nameBytes);
            ++m_seq;
            QByteArray& numbers = m_d.m_numbers;
            const qsizetype start = numbers.size();
            m_d.m_numberStarts << quint32(start);
            for (int column = 3; column <= 5; ++column)
                appendNumber(rows->columnBytes(column), start);
            numbers.truncate(start + clampLength(numbers.size() - start));
            makeRoom(numbers, 1);
            numbers.append('\0');
            if (m_pending.size() < kBatch)
                return Status::ok();
            if (!settle(kind)) {
                fresh = false;
                return kStopReading;
            }
            return Status::ok();
        });
        if (!fresh)
            return false;
        if (!s)
            return s;
        return settle(kind);
    }

    // Joins the records read to their people. Each step first asks for the memory the next one reads (the rowid's
    // slot, the person, the name), so the waits for memory overlap instead of following one another.
    bool settle(PersonKind kind)
    {
        const QList<qint32>& byRow = m_slots[int(kind)];
        const qsizetype rowCount = byRow.size();
        for (const Pending& p : m_pending) {
            if (p.rowId >= 0 && p.rowId < rowCount)
                __builtin_prefetch(byRow.constData() + p.rowId);
        }
        for (Pending& p : m_pending) {
            p.number = p.rowId >= 0 && p.rowId < rowCount ? byRow[p.rowId] : -1;
            if (p.number >= 0)
                __builtin_prefetch(m_d.m_entries.constData() + p.number);
        }
        for (const Pending& p : m_pending) {
            if (p.number >= 0)
                __builtin_prefetch(m_d.m_names.constData() + m_d.m_entries.constData()[p.number].nameAt);
        }
        for (const Pending& p : m_pending) {
            const QByteArrayView nameBytes(m_pendingNames.constData() + p.nameAt, p.nameLength);
            if (p.number < 0 || !sameName(p.number, nameBytes, m_utf16(nameBytes)))
                return false;
            Entry& e = m_d.m_entries[p.number];
            e.birthday = p.birthday;
            e.numbersSeq = p.seq;
            m_d.m_numberOwner[p.seq] = p.number;
        }
        m_pending.clear();
        m_pendingNames.clear();
        return true;
    }

    void appendNumber(QByteArrayView utf8, qsizetype start)
    {
        QByteArray& numbers = m_d.m_numbers;
        if (!isAscii(utf8)) {
            appendNumberKey(numbers, m_utf16(utf8), start);
            return;
        }
        appendAsciiDigits(numbers, utf8, start);
    }

    // Names equal in pinyin order come as the general way orders them: by kind, then as the tables' directory
    // indexes give them, which is the order their numbers were read in.
    void orderTies()
    {
        QList<Entry>& entries = m_d.m_entries;
        for (qsizetype first = 0; first < entries.size();) {
            qsizetype end = first + 1;
            while (end < entries.size() && entries[end].sameName)
                ++end;
            if (end - first > 1) {
                std::sort(entries.begin() + first, entries.begin() + end,
                          [](const Entry& a, const Entry& b) { return a.numbersSeq < b.numbersSeq; });
                for (qsizetype i = first; i < end; ++i) {
                    entries[i].sameName = i > first ? 1 : 0;
                    m_d.m_numberOwner[entries[i].numbersSeq] = int(i);
                    m_slots[entries[i].kind][entries[i].rowId] = qint32(i);
                }
            }
            first = end;
        }
    }

    struct Original {
        int number;
        quint32 at;
        quint32 length;
    };

    struct Pending {
        qint64 rowId;
        quint32 seq;
        qint32 birthday;
        quint32 nameAt; // into m_pendingNames
        quint32 nameLength;
        int number;
    };
    static constexpr std::size_t kBatch = 256;

    ClassDirectory m_d;
    QList<qint32> m_slots[2]; // by kind and rowid: the person's number, or -1
    std::vector<Pending> m_pending;
    QByteArray m_pendingNames;
    std::vector<Original> m_originals;
    QByteArray m_originalBytes;
    qsizetype m_seq = 0;
    Utf16 m_utf16;
};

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
    Result<bool> ready = personKeyStorageExists(db);
    if (!ready)
        return ready.status();
    if (ready.value()) {
        OrderedReader reader;
        Result<std::optional<ClassDirectory>> ordered = reader.read(db);
        if (!ordered)
            return ordered.status();
        if (ordered->has_value())
            return std::move(**ordered);
    }
    Result<bool> keyTable = db.hasTable(kPersonKeyTable);
    if (!keyTable)
        return keyTable.status();
    bool orderColumns = false;
    if (keyTable.value()) {
        Result<bool> columns = hasOrderColumns(db);
        if (!columns)
            return columns.status();
        orderColumns = columns.value();
    }
    Builder builder;
    int stale = 0;
    for (PersonKind kind : kPersonKinds) {
        if (Status s = readKind(db, kind, keyTable.value(), orderColumns, makeMissing, builder, stale); !s)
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
            QByteArray(m_syllables.constData() + e.syllablesAt, e.syllablesLength), numbersOf(e.numbersSeq).toByteArray()};
}

qsizetype ClassDirectory::indexOf(PersonId id) const
{
    auto it = std::lower_bound(m_byId.cbegin(), m_byId.cend(), id, [this](int i, PersonId v) { return idAt(i) < v; });
    return it != m_byId.cend() && idAt(*it) == id ? *it : -1;
}

qsizetype ClassDirectory::bytes() const
{
    return sizeof(*this) + m_entries.capacity() * qsizetype(sizeof(Entry)) + m_names.capacity() * 2 +
           m_syllables.capacity() + m_numbers.capacity() + m_numberStarts.capacity() * qsizetype(sizeof(quint32)) +
           (m_numberOwner.capacity() + m_byId.capacity()) * qsizetype(sizeof(int));
}

QList<int> ClassDirectory::select(const QString& query, BirthdayFilter filter, QDate today,
                                  std::optional<PersonKind> kind) const
{
    return keptByBirthday(matching(PersonQuery(query), kind), filter, today);
}

QList<int> ClassDirectory::matching(const PersonQuery& q, std::optional<PersonKind> kind, const QList<int>* among) const
{
    const int onlyKind = kind ? int(*kind) : -1;
    const qsizetype count = among ? among->size() : m_entries.size();
    QList<int> found;
    if (q.isEmpty()) {
        found.reserve(count);
        for (qsizetype k = 0; k < count; ++k) {
            const int number = among ? (*among)[k] : int(k);
            if (onlyKind < 0 || m_entries[number].kind == onlyKind)
                found << number;
        }
        return found;
    }
    // A query of digits over everyone or many: the numbers are searched from start to end first, and the people
    // whose numbers hold the digits marked, rather than each person's numbers fetched from wherever they lie.
    const QByteArrayView digits(q.digits());
    const bool scanNumbers = !digits.isEmpty() && (!among || among->size() > m_entries.size() / 32);
    std::vector<bool> numberMatch;
    if (scanNumbers) {
        numberMatch.resize(std::size_t(m_entries.size()));
        // memmem: QByteArrayView::indexOf prepares a table on every call, which costs more than the search when
        // the digits are found in many people's numbers.
        const char* const all = m_numbers.constData();
        const char* const end = all + m_numbers.size();
        qsizetype seq = 0;
        for (const char* at = all; at < end;) {
            const auto* hit = static_cast<const char*>(memmem(at, std::size_t(end - at), digits.data(), std::size_t(digits.size())));
            if (!hit)
                break;
            while (m_numberStarts[seq + 1] <= quint32(hit - all))
                ++seq;
            numberMatch[std::size_t(m_numberOwner[seq])] = true;
            at = all + m_numberStarts[seq + 1];
        }
    }
    const QChar* names = m_names.constData();
    const char* syllables = m_syllables.constData();
    // Digits alone: most people can be found only by their numbers, as marked, without a look at their name.
    const bool byNumbersMostly = scanNumbers && q.isDigitsOnly() && onlyKind < 0;
    if (byNumbersMostly && m_withDigits.empty()) {
        m_withDigits.resize(std::size_t(m_entries.size()));
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            const QStringView name(names + e.nameAt, e.nameLength);
            const QByteArrayView spelled(syllables + e.syllablesAt, e.syllablesLength);
            m_withDigits[std::size_t(i)] =
                std::any_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) ||
                std::any_of(spelled.begin(), spelled.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
    }
    for (qsizetype k = 0; k < count; ++k) {
        const int number = among ? (*among)[k] : int(k);
        if (byNumbersMostly && !m_withDigits[std::size_t(number)]) {
            if (numberMatch[std::size_t(number)])
                found << number;
            continue;
        }
        const Entry& e = m_entries[number];
        if (onlyKind >= 0 && e.kind != onlyKind)
            continue;
        // The numbers as matched already, or (among a few) read now.
        QByteArrayView numbers;
        if (scanNumbers) {
            if (numberMatch[std::size_t(number)]) {
                found << number;
                continue;
            }
        } else if (!digits.isEmpty()) {
            numbers = numbersOf(e.numbersSeq);
        }
        if (q.matches(QStringView(names + e.nameAt, e.nameLength),
                      QByteArrayView(syllables + e.syllablesAt, e.syllablesLength), numbers))
            found << number;
    }
    return found;
}

QList<int> ClassDirectory::keptByBirthday(const QList<int>& found, BirthdayFilter filter, QDate today) const
{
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
