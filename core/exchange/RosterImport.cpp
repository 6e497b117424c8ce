/*
 * Brings a roster of teachers or classmates into the book from CSV, and matches photo files to
 * people by name. Header text is reduced by headerKey and looked up among column names and
 * synonyms to guess a mapping. RosterChecker turns each record into column values and has a
 * Recordset check them as a save would. Where that lets a row pass, it leaves out refused dates or
 * over-long texts, and it marks names already in the book or earlier in the file. planRoster and
 * importRoster work on a table held in memory; checkRosterFile and importRosterFile stream the
 * file twice and refuse the second reading if its digest differs. RosterInserter stores rows
 * inside one write transaction, and planPhotoMatch and applyPhotoMatch follow the same
 * plan-then-apply order for photos.
 */
#include "core/exchange/RosterImport.h"

#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Query.h"
#include "core/storage/Recordset.h"
#include "core/storage/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace mb {

namespace {

const QString kName = QStringLiteral("姓名");

// Header text reduced to what tells columns apart: "E-Mail", "e mail" and "Email" are one.
QString headerKey(const QString& text)
{
    QString key;
    // Case is folded, and spaces and the listed punctuation are dropped, full-width brackets and
    // colons included: "姓名（必填）" gives "姓名必填", and "Student_No." gives "studentno".
    for (QChar c : text.toCaseFolded()) {
        if (c.isSpace() || c == u'-' || c == u'_' || c == u'.' || c == u'(' || c == u')' || c == u'（' ||
            c == u'）' || c == u':' || c == u'：' || c == u'*')
            continue;
        key += c;
    }
    return key;
}

// Other names for the columns, as rosters from school offices and spreadsheet templates head them.
const QHash<QString, QString>& synonyms(PersonKind kind)
{
    // Each kind's map is built once, on first use, from this one lambda. Keys are headerKey forms,
    // so a header matches whatever case or spacing it uses.
    static const auto build = [](PersonKind k) {
        QHash<QString, QString> map;
        auto add = [&map](const QString& column, std::initializer_list<const char16_t*> names) {
            for (const char16_t* n : names)
                map.insert(headerKey(QString::fromUtf16(n)), column);
        };
        add(kName, {u"名字", u"全名", u"name", u"fullname"});
        add(QStringLiteral("性别"), {u"sex", u"gender"});
        add(QStringLiteral("生日"), {u"出生日期", u"出生年月日", u"出生年月", u"birthday", u"birth", u"dateofbirth", u"bday"});
        add(QStringLiteral("QQ"), {u"QQ号", u"QQ号码"});
        add(QStringLiteral("电话"), {u"固定电话", u"家庭电话", u"座机", u"电话号码", u"phone", u"tel", u"telephone"});
        add(QStringLiteral("手机"), {u"手机号", u"手机号码", u"移动电话", u"mobile", u"cell", u"cellphone"});
        add(QStringLiteral("E-Mail"), {u"邮箱", u"电子邮件", u"电子邮箱", u"电邮", u"mail", u"email地址"});
        add(QStringLiteral("家庭住址"), {u"地址", u"住址", u"家庭地址", u"通讯地址", u"address"});
        add(QStringLiteral("备注"), {u"note", u"notes", u"remark", u"remarks"});
        // The header 留言 maps to 恩师留言 for teachers and to 同学赠言 for classmates, so the same header
        // lands in a different column by kind.
        if (k == PersonKind::Teacher) {
            add(QStringLiteral("执教课程"), {u"课程", u"科目", u"学科", u"任教课程", u"subject", u"course"});
            add(QStringLiteral("工作单位"), {u"单位", u"organization", u"company"});
            add(QStringLiteral("恩师留言"), {u"留言", u"老师留言"});
        } else {
            add(QStringLiteral("学号"), {u"studentid", u"studentno"});
            add(QStringLiteral("人生格言"), {u"格言", u"座右铭", u"motto"});
            add(QStringLiteral("同学赠言"), {u"赠言", u"留言"});
        }
        // Each column by its own name, last so that it wins.
        for (const QString& column : rosterColumns(k))
            map.insert(headerKey(column), column);
        return map;
    };
    static const QHash<QString, QString> teacher = build(PersonKind::Teacher);
    static const QHash<QString, QString> classmate = build(PersonKind::Classmate);
    return kind == PersonKind::Teacher ? teacher : classmate;
}

// Dates as spreadsheet programs on Chinese systems write them, in the form the save rules take.
QString spreadsheetDate(const QString& text)
{
    // The usual form, ASCII digits parted by - / or . without blanks, skips the expression, which costs more than
    // the rest of a row's reading. It gives what the expression gives.
    const auto digitsUpTo = [&](qsizetype from) {
        qsizetype i = from;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i;
    };
    const auto isSeparator = [&](qsizetype i) {
        return i < text.size() && (text[i] == u'-' || text[i] == u'/' || text[i] == u'.');
    };
    const qsizetype yearEnd = digitsUpTo(0);
    const qsizetype monthEnd = isSeparator(yearEnd) ? digitsUpTo(yearEnd + 1) : -1;
    const qsizetype dayEnd = monthEnd >= 0 && isSeparator(monthEnd) ? digitsUpTo(monthEnd + 1) : -1;
    // The year must be exactly four digits, the month and day one or two, with nothing after.
    // "2001/02/3" gives yearEnd 4, monthEnd 7 and dayEnd 9, equal to its length, and becomes
    // "2001-02-3"; as with the expression, numbers are not padded.
    if (yearEnd == 4 && monthEnd - yearEnd >= 2 && monthEnd - yearEnd <= 3 && dayEnd - monthEnd >= 2
        && dayEnd - monthEnd <= 3 && dayEnd == text.size()) {
        QString date = text;
        date[yearEnd] = u'-';
        date[monthEnd] = u'-';
        return date;
    }
    // The expression also takes blanks and 年 月 日, so "2001年2月3日" gives "2001-2-3". Anything else
    // comes back trimmed for the save rules to judge.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return text.trimmed();
    return QStringLiteral("%1-%2-%3").arg(m.captured(1), m.captured(2), m.captured(3));
}

// What QDate::toString(Qt::ISODate) writes, without its printf: an import writes thousands of dates.
QString isoDate(QDate date)
{
    const int year = date.year();
    // Invalid dates and years outside 0 to 9999 go to QDate itself, so only the fixed-width case
    // is built here.
    if (!date.isValid() || year < 0 || year > 9999)
        return date.toString(Qt::ISODate);
    const int month = date.month();
    const int day = date.day();
    // Example: 2001-02-03 gives the digits 2 0 0 1, then 0 2, then 0 3, with dashes between.
    const char16_t text[] = {char16_t(u'0' + year / 1000),      char16_t(u'0' + year / 100 % 10),
                             char16_t(u'0' + year / 10 % 10),   char16_t(u'0' + year % 10),
                             u'-',                               char16_t(u'0' + month / 10),
                             char16_t(u'0' + month % 10),       u'-',
                             char16_t(u'0' + day / 10),         char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(std::size(text)));
}

QString nameKey(const QString& name)
{
    // The name column compares without regard to Latin letter case (COLLATE NOCASE).
    return name.trimmed().toCaseFolded();
}

// Names as the name column compares them, kept in one block of characters with a table of where each one ends and
// an open-addressing table of their places: a million names take some twenty megabytes, not the hundreds a set of
// strings takes.
class NameSet {
public:
    // Adds the name; false when it was there already.
    bool insert(QStringView name)
    {
        // The table grows before the load reaches three quarters. With 47 names in 64 slots,
        // (47+1)*4 = 192 >= 192, so the 48th name first doubles the table to 128. The empty set
        // has no slots, so its first insert builds 64.
        if ((m_ends.size() + 1) * 4 >= m_slots.size() * 3)
            grow();
        const std::size_t mask = m_slots.size() - 1;
        // Linear probing over a power-of-two table: the mask keeps the index in range, and a free
        // slot (0) ends the search. The load limit keeps the table from filling, so a free slot is
        // always reached.
        for (std::size_t at = qHash(name) & mask;; at = (at + 1) & mask) {
            const quint32 slot = m_slots[at];
            if (slot == 0) {
                // The new name's characters go at the end of the block and its end offset into
                // m_ends. The slot gets index + 1, so 0 stays free.
                m_chars.insert(m_chars.end(), name.utf16(), name.utf16() + name.size());
                m_ends.push_back(quint32(m_chars.size()));
                m_slots[at] = quint32(m_ends.size());
                return true;
            }
            if (nameAt(slot - 1) == name)
                return false;
        }
    }

    void reserve(std::size_t names)
    {
        // Grows once up front for the expected count, so a large import does not rehash step by
        // step. It never shrinks.
        while ((names + 1) * 4 >= m_slots.size() * 3)
            grow();
    }

private:
    QStringView nameAt(quint32 index) const
    {
        // A name runs from the end of the one before it, or from 0 for the first.
        const quint32 begin = index == 0 ? 0 : m_ends[index - 1];
        return QStringView(m_chars.data() + begin, qsizetype(m_ends[index] - begin));
    }

    void grow()
    {
        // The table doubles, to no fewer than 64 slots, and is refilled from m_ends; the
        // characters themselves do not move.
        std::vector<quint32> table(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        const std::size_t mask = table.size() - 1;
        for (quint32 i = 0; i < m_ends.size(); ++i) {
            std::size_t at = qHash(nameAt(i)) & mask;
            while (table[at] != 0)
                at = (at + 1) & mask;
            table[at] = i + 1;
        }
        m_slots = std::move(table);
    }

    std::vector<char16_t> m_chars;
    std::vector<quint32> m_ends;
    std::vector<quint32> m_slots; // 0: free, else the name's index + 1
};

Status addNamesInBook(Database& db, const TableDef& table, NameSet& names)
{
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT \"姓名\" FROM %1").arg(quoteIdentifier(table.name)));
    if (!stmt)
        return stmt.status();
    // Every name already in the table is seeded, so a roster name that is in the book also counts
    // as a duplicate.
    return stmt->forEachRow([&] { names.insert(nameKey(stmt->column(0).toString())); });
}

// A refusal that leaving the value out cures: a bad date or a text too long, in a column other than 姓名.
bool canLeaveOut(const Status& refused)
{
    // A refusal of 姓名 always keeps the row out.
    return (refused.code() == Status::Code::BadDate || refused.code() == Status::Code::ValueTooLong) &&
           refused.details().name != kName;
}

bool isJpeg(const QString& path)
{
    QFile f(path);
    // Only the first three bytes are judged. A file that cannot be opened, or is shorter, counts
    // as not JPEG.
    return f.open(QIODevice::ReadOnly) && f.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}

} // namespace

QStringList rosterColumns(PersonKind kind)
{
    // Every column of the kind's table, in table order, except long binary ones such as the photo.
    QStringList columns;
    for (const ColumnDef& c : tableOf(kind).columns) {
        if (c.type != ColumnType::LongBinary)
            columns << c.name;
    }
    return columns;
}

QStringList guessRosterMapping(const QStringList& header, PersonKind kind)
{
    const QHash<QString, QString>& names = synonyms(kind);
    QStringList mapping;
    QSet<QString> taken;
    for (const QString& h : header) {
        const QString column = names.value(headerKey(h));
        if (column.isEmpty() || taken.contains(column)) {
            mapping << QString();
        } else {
            mapping << column;
            taken.insert(column);
        }
    }
    return mapping;
}

bool looksLikeHeader(const QStringList& firstRow, PersonKind kind)
{
    const QHash<QString, QString>& names = synonyms(kind);
    // A single known header among the fields is enough to call the row a header.
    for (const QString& field : firstRow) {
        if (names.contains(headerKey(field)))
            return true;
    }
    return false;
}

int RosterPlan::errorCount() const
{
    // `!r.error` is a row whose status holds a fault: a Status tests true when it holds none, as
    // every `if (!s) return s` here relies on.
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const RosterRow& r) { return !r.error; }));
}

int RosterPlan::duplicateCount() const
{
    // Duplicates are counted only among rows without a fault, so no row is in both counts.
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [](const RosterRow& r) { return r.error && r.duplicate; }));
}

int RosterPlan::importableWithoutValuesCount() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const RosterRow& r) { return r.importableWithoutValues(); }));
}

namespace {

// Checks records one by one as a save would store them (see planRoster); keeps only the names seen.
class RosterChecker {
public:
    Status prepare(Database& db, PersonKind kind, const QStringList& mapping, QStringList& columns)
    {
        // Must run before check(). It fixes the columns and the field each one comes from, seeds
        // the names already in the book, and opens the record set that does the checking. Columns
        // are appended to `columns`.
        m_def = &tableOf(kind);
        // Field index for each table column filled; a column chosen twice takes the first field.
        for (int i = 0; i < mapping.size(); ++i) {
            const QString& column = mapping[i];
            if (column.isEmpty() || columns.contains(column))
                continue;
            const ColumnDef* c = m_def->column(column);
            // A column that is not in the table, or is binary, refuses the whole mapping rather
            // than one row.
            if (!c || c->type == ColumnType::LongBinary)
                return Status::error(Status::Code::ColumnNotImported, {.name = column});
            columns << column;
            m_sourceField << i;
        }
        m_columns = columns;
        m_nameAt = int(columns.indexOf(kName));
        if (m_nameAt < 0)
            return Status::error(Status::Code::NameColumnMissing);
        // A record should have as many fields as the mapping has entries, mapped or not.
        m_expected = int(mapping.size());

        if (Status s = addNamesInBook(db, *m_def, m_seen); !s)
            return s;
        // The rules of a save, applied by the record set itself to a row that is never stored.
        if (Status s = m_checker.open(&db, Query(m_def->name)); !s)
            return s;
        for (const QString& column : std::as_const(columns)) {
            m_checkerColumn << m_checker.columnIndex(column);
            m_columnDefs << m_def->column(column);
        }
        return Status::ok();
    }

    void expectRows(qsizetype rows) { m_seen.reserve(std::size_t(rows)); }

    RosterRow check(const CsvRow& source)
    {
        RosterRow row;
        row.line = source.line;
        const int count = int(source.fields.size());
        bool extraContent = false;
        // Fields past the expected count are allowed when blank, as trailing delimiters leave
        // them. Text there is ExtraItems, which is checked before MissingItems.
        for (int i = m_expected; i < count; ++i)
            extraContent = extraContent || !source.fields[i].trimmed().isEmpty();
        if (extraContent) {
            row.error = Status::error(Status::Code::ExtraItems, {.number = count, .limit = m_expected});
        } else if (count < m_expected) {
            row.error = Status::error(Status::Code::MissingItems, {.number = count, .limit = m_expected});
        }

        const qsizetype columns = m_columns.size();
        QStringList fileText; // per mapped column, for telling what a record is stored without
        fileText.reserve(columns);
        row.values.reserve(columns);
        for (qsizetype c = 0; c < columns; ++c) {
            const int f = m_sourceField[c];
            // A field missing from a short record gives an empty text. The apostrophe an export
            // added is taken off first.
            QString text = f < count ? fromSpreadsheetText(source.fields[f]) : QString();
            fileText << text;
            const ColumnDef* column = m_columnDefs[c];
            // Dates are put in y-m-d form and the name is trimmed. Other texts stay as written,
            // and an empty text becomes null.
            if (column->type == ColumnType::Date)
                text = spreadsheetDate(text);
            else if (column->name == kName)
                text = text.trimmed();
            row.values << (text.isEmpty() ? QVariant() : QVariant(text));
        }
        // m_nameAt is a valid index because prepare refuses a mapping without 姓名.
        row.name = row.values[m_nameAt].toString();

        // An empty name takes the place only of "no fault", so a count fault found above wins over
        // it.
        if (row.error && row.name.isEmpty())
            row.error = Status::error(Status::Code::EmptyName);
        if (row.error) {
            // The refused values go one by one while the rest may still pass. The record set reports one fault
            // at a time, in no fixed order: the row's error is the fault that keeps it out or, when none does,
            // the refused value of its first column.
            QList<QVariant> without = row.values;
            QList<qsizetype> leftOutAt;
            QHash<qsizetype, Status> reasons;
            Status next = validate(without);
            // Each pass clears the one value the fault names and validates again. The loop ends
            // when the row passes, when a fault appears that cannot be left out, or when the named
            // value is already cleared, so it runs at most once per column. Example: a 生日 refused
            // as BadDate is cleared; if the row then passes, 生日 is left out with that reason.
            while (!next && canLeaveOut(next)) {
                const qsizetype c = m_columns.indexOf(next.details().name);
                if (c < 0 || without[c].isNull())
                    break;
                leftOutAt << c;
                reasons.insert(c, next);
                without[c] = QVariant();
                next = validate(without);
            }
            // A remaining fault keeps the row out and becomes its error. The values stay as read,
            // and nothing is listed as left out.
            if (!next) {
                row.error = next;
            } else if (!leftOutAt.isEmpty()) {
                // Sorted so the row's error is the refusal of its leftmost column, whatever order
                // the record set reported them in.
                std::sort(leftOutAt.begin(), leftOutAt.end());
                for (qsizetype c : std::as_const(leftOutAt))
                    row.leftOut << LeftOutValue{m_columns[c], fileText[c], reasons.value(c)};
                row.error = row.leftOut.first().reason;
                row.values = std::move(without);
            }
        }
        // Only rows that pass, or pass without values, are normalized and take their name, so a
        // refused row never makes a later row of the same name a duplicate.
        if (row.error || row.importableWithoutValues()) {
            // Stored as the save stores it: an ISO date.
            for (qsizetype c = 0; c < columns; ++c) {
                QDate date;
                // Dates the record set can parse are rewritten as yyyy-MM-dd, so "2001-2-3" is
                // stored as "2001-02-03".
                if (m_columnDefs[c]->type == ColumnType::Date && !row.values[c].isNull() &&
                    Recordset::parseDate(row.values[c].toString(), &date))
                    row.values[c] = isoDate(date);
            }
            // Inserting here marks a name seen earlier in the same file as well as one in the
            // book.
            row.duplicate = !m_seen.insert(nameKey(row.name));
        }
        return row;
    }

    void close() { m_checker.close(); }

private:
    Status validate(const QList<QVariant>& values)
    {
        // A new row is set up, given each non-null value and validated, then always cancelled, so
        // nothing is stored. The first fault, from setting a value or from validating, is
        // returned.
        Status checked = m_checker.addNew();
        for (qsizetype c = 0; checked && c < m_columns.size(); ++c) {
            if (!values[c].isNull())
                checked = m_checker.setValue(m_checkerColumn[c], values[c]);
        }
        if (checked)
            checked = m_checker.validate();
        m_checker.cancelUpdate();
        return checked;
    }

    const TableDef* m_def = nullptr;
    QStringList m_columns;
    QList<int> m_sourceField;
    int m_nameAt = -1;
    int m_expected = 0;
    NameSet m_seen;
    Recordset m_checker;
    QList<int> m_checkerColumn;
    QList<const ColumnDef*> m_columnDefs; // looked up once, not per field
};

// Stores checked rows with one prepared statement, counting what it skips.
class RosterInserter {
public:
    Status prepare(Database& db, PersonKind kind, const QStringList& columns, DuplicateNames duplicates,
                   RowsInError rowsInError, qsizetype leftOutLimit)
    {
        m_db = &db;
        m_duplicates = duplicates;
        m_rowsInError = rowsInError;
        m_leftOutLimit = leftOutLimit;
        // One INSERT with a ? for each mapped column, in the order of `columns`, which is the
        // order of every row's values.
        QStringList names;
        QStringList marks;
        for (const QString& column : columns) {
            names << quoteIdentifier(column);
            marks << QStringLiteral("?");
        }
        Result<Statement> insert =
            db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoteIdentifier(tableOf(kind).name), names.join(QStringLiteral(", ")),
                                marks.join(QStringLiteral(", "))));
        if (!insert)
            return insert.status();
        m_insert = std::move(insert.value());
        return Status::ok();
    }

    // The row's record id when stored, 0 when skipped.
    Result<qint64> store(const RosterRow& row, RosterImported& outcome)
    {
        // A refused row goes in only when all its refusals were left-out values and the caller
        // asked for that. Duplicates are judged after that, for every row that would go in.
        const bool withoutValues =
            row.importableWithoutValues() && m_rowsInError == RowsInError::ImportWithoutBadValues;
        if (!row.error && !withoutValues) {
            ++outcome.skippedErrors;
            return qint64(0);
        }
        if (row.duplicate && m_duplicates == DuplicateNames::Skip) {
            ++outcome.skippedDuplicates;
            return qint64(0);
        }
        (void)m_insert.reset();
        for (qsizetype c = 0; c < row.values.size(); ++c) {
            if (Status s = m_insert.bind(int(c) + 1, row.values[c]); !s)
                return s;
        }
        if (Status s = m_insert.run(); !s)
            return Status::error(Status::Code::AtLine, {.number = row.line}, s);
        const qint64 id = m_db->lastInsertRowId();
        outcome.rowIds << id;
        ++outcome.imported;
        if (withoutValues) {
            ++outcome.importedWithoutValues;
            // At most m_leftOutLimit left-out values are listed over the whole import; the rest
            // are only counted.
            for (const LeftOutValue& v : row.leftOut) {
                if (outcome.leftOut.size() < m_leftOutLimit)
                    outcome.leftOut << RosterImported::LeftOut{row.line, row.name, v.column, v.text};
                else
                    ++outcome.leftOutUnlisted;
            }
        }
        return id;
    }

private:
    Database* m_db = nullptr;
    Statement m_insert;
    DuplicateNames m_duplicates = DuplicateNames::Skip;
    RowsInError m_rowsInError = RowsInError::Skip;
    qsizetype m_leftOutLimit = 0;
};

} // namespace

Result<RosterPlan> planRoster(Database& db, PersonKind kind, const CsvTable& table, const QStringList& mapping,
                              bool firstRowIsHeader)
{
    RosterPlan plan;
    plan.kind = kind;
    RosterChecker checker;
    if (Status s = checker.prepare(db, kind, mapping, plan.columns); !s)
        return s;
    // Space for names is reserved for every row of the table, the header included; that only sizes
    // the set.
    checker.expectRows(table.rows.size());
    for (qsizetype r = firstRowIsHeader ? 1 : 0; r < table.rows.size(); ++r)
        plan.rows << checker.check(table.rows[r]);
    checker.close();
    // A table with no rows after its header is refused as OnlyHeading.
    if (plan.rows.isEmpty())
        return Status::error(Status::Code::OnlyHeading);
    return plan;
}

Result<RosterImported> importRoster(Database& db, const RosterPlan& plan, DuplicateNames duplicates,
                                    RowsInError rowsInError)
{
    RosterImported outcome;
    // Asked before the transaction, to decide whether person keys are refreshed after the rows are
    // stored.
    Result<bool> keys = db.hasTable(kPersonKeyTable);
    if (!keys)
        return keys.status();

    // Every row goes in inside one write transaction. The first failure, of a row or of the key
    // refresh, is the transaction's result and is reported wrapped in RosterNotImported.
    const Status stored = db.inWriteTransaction([&]() -> Status {
        RosterInserter inserter;
        if (Status s = inserter.prepare(db, plan.kind, plan.columns, duplicates, rowsInError,
                                        std::numeric_limits<qsizetype>::max());
            !s)
            return s;
        for (const RosterRow& row : plan.rows) {
            if (Result<qint64> id = inserter.store(row, outcome); !id)
                return id.status();
        }
        // Keys are refreshed once, after all rows, and only when at least one row was stored.
        if (keys.value() && outcome.imported > 0) {
            Result<KeyRefresh> refreshed = refreshPersonKeys(db);
            if (!refreshed)
                return refreshed.status();
        }
        return Status::ok();
    });
    if (!stored)
        return Status::error(Status::Code::RosterNotImported, stored);
    return outcome;
}

Result<RosterCheck> checkRosterFile(Database& db, PersonKind kind, const QString& path, const QString& encoding,
                                    const QStringList& mapping, bool firstRowIsHeader, int listLimit)
{
    // Streams the file once. It keeps counts and at most listLimit rows that are in error or
    // duplicate, with their values dropped, so a file of any size is checked in little memory. The
    // digest lets importRosterFile tell that it reads the same bytes.
    RosterCheck check;
    check.kind = kind;
    check.path = path;
    check.encoding = encoding;
    check.mapping = mapping;
    check.firstRowIsHeader = firstRowIsHeader;
    RosterChecker checker;
    if (Status s = checker.prepare(db, kind, mapping, check.columns); !s)
        return s;
    CsvReader reader;
    if (Status s = reader.open(path, encoding); !s)
        return s;
    CsvRow source;
    bool skip = firstRowIsHeader;
    while (reader.next(source)) {
        // std::exchange skips exactly the first record and clears the flag.
        if (std::exchange(skip, false))
            continue;
        RosterRow row = checker.check(source);
        ++check.rows;
        const bool inError = !row.error;
        check.errors += inError ? 1 : 0;
        // As in duplicateCount, duplicates are counted only among rows without a fault.
        check.duplicates += !inError && row.duplicate ? 1 : 0;
        check.importableWithoutValues += row.importableWithoutValues() ? 1 : 0;
        if (inError || row.duplicate) {
            if (check.listed.size() < listLimit) {
                row.values.clear();
                check.listed << std::move(row);
            } else {
                ++check.unlisted;
            }
        }
    }
    checker.close();
    // The reader's status is checked after the loop, because next() returns false both at the end
    // and on an error.
    if (!reader.status())
        return reader.status();
    if (check.rows == 0)
        return Status::error(Status::Code::OnlyHeading);
    check.digest = reader.digest();
    return check;
}

Result<RosterImported> importRosterFile(Database& db, const RosterCheck& check, DuplicateNames duplicates,
                                        RowsInError rowsInError, int leftOutLimit)
{
    RosterImported outcome;
    Result<bool> keys = db.hasTable(kPersonKeyTable);
    if (!keys)
        return keys.status();

    // The file is read and checked a second time inside the transaction, with a fresh checker
    // whose names come from the book as it is now. Rows are stored as they are read, so the digest
    // can only be compared after the last record. A mismatch becomes the transaction's failed
    // result.
    const Status stored = db.inWriteTransaction([&]() -> Status {
        QStringList columns;
        RosterChecker checker;
        if (Status s = checker.prepare(db, check.kind, check.mapping, columns); !s)
            return s;
        RosterInserter inserter;
        if (Status s = inserter.prepare(db, check.kind, columns, duplicates, rowsInError, leftOutLimit); !s)
            return s;
        PersonKeyWriter keyWriter;
        // The key writer is prepared only when the key table exists. A key is then written for
        // each stored row, under its name.
        if (keys.value()) {
            if (Status s = keyWriter.prepare(db); !s)
                return s;
        }
        CsvReader reader;
        if (Status s = reader.open(check.path, check.encoding); !s)
            return s;
        CsvRow source;
        bool skip = check.firstRowIsHeader;
        while (reader.next(source)) {
            if (std::exchange(skip, false))
                continue;
            const RosterRow row = checker.check(source);
            Result<qint64> id = inserter.store(row, outcome);
            if (!id)
                return id.status();
            // An id above 0 means the row was stored; skipped rows return 0.
            if (keys.value() && id.value() > 0) {
                if (Status s = keyWriter.write(check.kind, id.value(), row.name); !s)
                    return s;
            }
        }
        checker.close();
        if (!reader.status())
            return reader.status();
        // Stored only as checked: a file saved again since is shown again before it goes in.
        if (reader.digest() != check.digest)
            return Status::error(Status::Code::RosterFileChanged, {.path = check.path});
        return Status::ok();
    });
    if (!stored) {
        // RosterFileChanged is returned as it is, so the caller can tell a changed file from a
        // failed import; any other failure is wrapped.
        if (stored.code() == Status::Code::RosterFileChanged)
            return stored;
        return Status::error(Status::Code::RosterNotImported, stored);
    }
    return outcome;
}

Result<PhotoMatchPlan> planPhotoMatch(Database& db, PersonKind kind, const QString& folder)
{
    // Files fall into four lists, judged in this order: no person of that name; a name held by
    // several people or several files; bytes that do not start as JPEG; matched. Li.jpg and
    // li.jpeg share the key li, so both go to sharedName.
    const QDir dir(folder);
    if (!dir.exists())
        return Status::error(Status::Code::FolderMissing, {.path = folder});
    const TableDef& def = tableOf(kind);

    struct Person {
        qint64 rowId = 0;
        int count = 0;
        bool hasPhoto = false;
    };
    QHash<QString, Person> people;
    // Each row gives its rowid, its name, and whether its photo is present and non-empty.
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT rowid, \"姓名\", \"照片\" IS NOT NULL AND length(\"照片\") > 0 FROM %1")
                                            .arg(quoteIdentifier(def.name)));
    if (!stmt)
        return stmt.status();
    if (Status s = stmt->forEachRow([&] {
            // Keyed by nameKey, as the files are. For a name held by several people the last rowid
            // wins, but such a name never matches, because a count above 1 sends it to sharedName.
            Person& p = people[nameKey(stmt->column(1).toString())];
            p.rowId = stmt->columnInt64(0);
            p.hasPhoto = stmt->columnInt64(2) != 0;
            ++p.count;
        });
        !s)
        return s;

    PhotoMatchPlan plan;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                  QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    QHash<QString, int> filesPerName;
    // Files are counted per name before any is judged, so both files of a shared name are refused,
    // not only the second.
    for (const QFileInfo& file : files)
        ++filesPerName[nameKey(file.completeBaseName())];
    for (const QFileInfo& file : files) {
        // completeBaseName drops only the last suffix: "Zhang.San.jpg" gives "Zhang.San".
        const QString key = nameKey(file.completeBaseName());
        const auto person = people.constFind(key);
        if (person == people.cend()) {
            plan.noSuchPerson << file.fileName();
        } else if (person->count > 1 || filesPerName.value(key) > 1) {
            plan.sharedName << file.fileName();
        } else if (!isJpeg(file.filePath())) {
            plan.notJpeg << file.fileName();
        } else {
            // `replaces` records whether the person already has a photo, so applyPhotoMatch can
            // skip them.
            plan.matched << PhotoMatch{file.filePath(), file.completeBaseName(), person->rowId, person->hasPhoto};
        }
    }
    return plan;
}

Status storePhotoFile(Database& db, const QString& table, qint64 rowId, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::PhotoNotRead, {.path = path, .reason = file.errorString()});
    // The row first gets a zero-filled blob of the file's size. The blob is then opened for
    // writing and filled at increasing offsets.
    Result<Statement> update =
        db.prepare(QStringLiteral("UPDATE %1 SET \"照片\" = ? WHERE rowid = ?").arg(quoteIdentifier(table)));
    if (!update)
        return update.status();
    // Written in pieces through the blob interface: a photo is never held twice in memory.
    if (Status s = update->bindZeroBlob(1, file.size()); !s)
        return s;
    if (Status s = update->bind(2, rowId); !s)
        return s;
    if (Status s = update->run(); !s)
        return s;
    Result<BlobHandle> blob = BlobHandle::open(db, table, schema::kPhotoColumn, rowId, true);
    if (!blob)
        return blob.status();
    QByteArray chunk;
    qint64 offset = 0;
    while (!(chunk = file.read(256 * 1024)).isEmpty()) {
        // Chunks are at most 256 KiB, so the cast of their size to int holds.
        if (Status s = blob->write(chunk.constData(), int(chunk.size()), offset); !s)
            return s;
        offset += chunk.size();
    }
    // Fewer bytes read than the size the file had when opened are refused as incomplete.
    if (offset != file.size())
        return Status::error(Status::Code::PhotoIncomplete, {.path = path});
    // The old photo's preview goes with it; the views make one of the new photo when they first show it.
    return previews::remove(db, table, rowId);
}

Result<int> applyPhotoMatch(Database& db, PersonKind kind, const PhotoMatchPlan& plan, bool replaceExisting)
{
    const TableDef& def = tableOf(kind);
    int stored = 0;
    // All photos go in one transaction, and the first failure ends it, reported as
    // PhotosNotStored. A match that would replace a photo is skipped unless replaceExisting, and
    // the count is of photos actually stored.
    const Status done = db.inWriteTransaction([&]() -> Status {
        for (const PhotoMatch& match : plan.matched) {
            if (match.replaces && !replaceExisting)
                continue;
            if (Status s = storePhotoFile(db, def.name, match.rowId, match.file); !s)
                return s;
            ++stored;
        }
        return Status::ok();
    });
    if (!done)
        return Status::error(Status::Code::PhotosNotStored, done);
    return stored;
}

} // namespace mb
