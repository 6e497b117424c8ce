#include "core/storage/RowReader.h"

#include "core/storage/BlobDevice.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/RecordCursor.h"

#include <QVarLengthArray>

#include <algorithm>

namespace mb {

namespace {

// Rows read ahead by a list of their ids (a search's rows, rows around deleted ones).
constexpr int kWindowRows = 32;
// Rows read ahead over consecutive ids, by their range: every read is a read transaction of its own, so more rows
// in one read make a walk through the book cheaper; the bytes read bound it, so that rows with very long texts
// never fill memory.
constexpr int kRangeRows = 128;
// A walk's first read ahead is short and each read after it in the same walk twice as long, up to kRangeRows: a few
// steps after a jump do not pay for a hundred rows, and the end of a long walk reads few rows past it.
constexpr int kFirstRangeRows = 16;
constexpr qsizetype kWindowBytes = 4 * 1024 * 1024;

// Prepares a statement to keep, unless one is kept already; the SQL text is only made when it is needed.
template <typename MakeSql>
Status prepareOnce(Database& db, Statement& kept, const MakeSql& makeSql)
{
    if (kept.isValid())
        return Status::ok();
    Result<Statement> made = db.prepare(makeSql());
    if (!made)
        return made.status();
    kept = std::move(made.value());
    return Status::ok();
}

// The rowid and then every column of the table, a long-binary column as its length.
QString rowColumns(const TableDef& table)
{
    QStringList columns{QStringLiteral("rowid")};
    for (const ColumnDef& c : table.columns) {
        columns << (c.type == ColumnType::LongBinary ? QStringLiteral("length(%1)").arg(quoteIdentifier(c.name))
                                                     : quoteIdentifier(c.name));
    }
    return columns.join(QStringLiteral(", "));
}

// Four ASCII digits and so on: the ISO date as the book stores it, read straight from the engine's bytes.
bool isoDigits(QByteArrayView text, int from, int count, int* number)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *number = n;
    return true;
}

// A stored value in the form readValue() hands it out, made from the engine's own form without a detour through
// QVariant: text becomes one QString, a stored ISO date its QDate directly.
QVariant rowCellValue(const ColumnDef& column, const Statement::Cell& cell)
{
    using Kind = Statement::Cell::Kind;
    switch (cell.kind) {
    case Kind::Null:
        return QVariant();
    case Kind::Integer:
        return readValue(column, QVariant(cell.integer));
    case Kind::Float:
        return readValue(column, QVariant(cell.real));
    case Kind::Blob:
        return readValue(column, QVariant(QByteArray(cell.bytes.data(), cell.bytes.size())));
    case Kind::Text:
        break;
    }
    if (column.type == ColumnType::Date && cell.bytes.size() == 10 && cell.bytes[4] == '-' && cell.bytes[7] == '-') {
        int year = 0;
        int month = 0;
        int day = 0;
        if (isoDigits(cell.bytes, 0, 4, &year) && year > 0 && isoDigits(cell.bytes, 5, 2, &month) &&
            isoDigits(cell.bytes, 8, 2, &day)) {
            const QDate date(year, month, day);
            if (date.isValid())
                return date;
        }
    }
    QVariant text(QString::fromUtf8(cell.bytes.data(), cell.bytes.size()));
    if (column.type == ColumnType::Date)
        return readValue(column, std::move(text));
    return text;
}

} // namespace

void RowReader::useConnection(Database* db)
{
    if (db == m_db)
        return;
    release();
    m_db = db;
}

void RowReader::release()
{
    m_rowStatement = Statement();
    m_rangeStatement = Statement();
    m_rangeBackStatement = Statement();
    m_batchStatement = Statement();
    m_idsStatement = Statement();
    m_rowStatementTable = nullptr;
    m_idsTable = nullptr;
    m_idsColumns.clear();
    m_db = nullptr;
    forgetRows();
}

void RowReader::forgetRows()
{
    m_loaded = false;
    m_window.clear();
    m_windowAt = -1;
    m_lastLoadedPos = -1;
    m_walkRows = 0;
}

const RowReader::WindowRow* RowReader::findInWindow(qint64 id)
{
    const qsizetype n = qsizetype(m_window.size());
    if (m_windowAt + 1 < n && m_window[size_t(m_windowAt + 1)].id == id) {
        ++m_windowAt;
        return &m_window[size_t(m_windowAt)];
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (m_window[size_t(i)].id == id) {
            m_windowAt = i;
            return &m_window[size_t(i)];
        }
    }
    return nullptr;
}

Result<QVector<qint64>> RowReader::selectIds(const TableDef& table, const Query& query)
{
    // A search finds a row or a few through an index, and its first row is read at once: read with the ids, in
    // the same read. A whole table's ids come from its small name index instead, without the rows.
    const bool withRow = !query.isWholeTable();
    const QList<Query::Condition>& conditions = query.conditions();
    QVarLengthArray<const ColumnDef*, 4> searched;
    for (const Query::Condition& c : conditions) {
        const ColumnDef* column = table.column(c.column);
        if (!column)
            return Status::error(Status::Code::NoSuchColumn, {.name = c.column, .other = table.name});
        searched.append(column);
    }
    // The statement depends on the table and the columns searched only: a search typed again and again reuses it
    // without making its text.
    bool kept = m_idsTable == &table && m_idsStatement.isValid() && m_idsColumns.size() == searched.size();
    for (qsizetype i = 0; kept && i < searched.size(); ++i)
        kept = m_idsColumns[i] == searched[i]->name;
    if (!kept) {
        m_idsStatement = Statement();
        QStringList columns;
        for (const ColumnDef* column : std::as_const(searched))
            columns << column->name;
        QString sql = QStringLiteral("SELECT %1 FROM %2")
                          .arg(withRow ? rowColumns(table) : QStringLiteral("rowid"), quoteIdentifier(table.name));
        QStringList where;
        for (const QString& column : std::as_const(columns))
            where << QStringLiteral("%1 = ?").arg(quoteIdentifier(column));
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        // No ORDER BY: without it a plain open reads the row ids from the small name index instead of every page
        // of the table, and sorting them here costs next to nothing.
        if (Status s = prepareOnce(*m_db, m_idsStatement, [&] { return sql; }); !s)
            return s;
        m_idsTable = &table;
        m_idsColumns = columns;
    }
    Statement& stmt = m_idsStatement;
    (void)stmt.reset();
    // Searched text is bound as UTF-8 the engine reads in place: it stays here until the reset that ends the read.
    QVarLengthArray<QByteArray, 4> texts;
    for (qsizetype i = 0; i < searched.size(); ++i) {
        const QVariant value = storedValue(*searched[i], conditions[i].value);
        Status bound = Status::ok();
        if (value.typeId() == QMetaType::QString) {
            texts.append(value.toString().toUtf8());
            if (texts.back().isNull())
                texts.back() = QByteArray(""); // empty text, which a null pointer would make NULL
            bound = stmt.bindUnowned(int(i) + 1, texts.back());
        } else {
            bound = stmt.bind(int(i) + 1, value);
        }
        if (!bound) {
            (void)stmt.reset();
            return bound;
        }
    }
    QVector<qint64> ids;
    qint64 firstId = 0;
    QVector<QVariant> first;
    for (;;) {
        Result<bool> row = stmt.step();
        if (!row) {
            (void)stmt.reset();
            return row.status();
        }
        if (!row.value())
            break;
        const qint64 id = stmt.columnInt64(0);
        // The row with the lowest id becomes current.
        if (withRow && (ids.isEmpty() || id < firstId)) {
            firstId = id;
            first = rowValues(table, stmt);
        }
        ids.push_back(id);
    }
    (void)stmt.reset();
    if (!std::is_sorted(ids.cbegin(), ids.cend()))
        std::sort(ids.begin(), ids.end());
    if (withRow && !ids.isEmpty()) {
        useTable(table);
        m_window.clear();
        m_window.push_back({ids.front(), std::move(first)});
        m_windowAt = -1;
    }
    return ids;
}

void RowReader::loadBlank(int columns)
{
    m_row = QVector<QVariant>(columns);
    m_rowId = -1;
    m_loaded = true;
}

Status RowReader::load(const TableDef& table, const QVector<qint64>& ids, int pos)
{
    const qint64 id = ids[pos];
    // A step to the next or the previous row takes it from the rows read ahead, or reads ahead in that direction.
    // A jump (first, last, a chosen row, the same row again) reads its row only, and always from the book: it
    // shows what other views stored meanwhile. The row a search read with its ids was read by this very action.
    const bool step = m_lastLoadedPos >= 0 && qAbs(pos - m_lastLoadedPos) == 1;
    const WindowRow* cached = step || m_lastLoadedPos < 0 ? findInWindow(id) : nullptr;
    if (!cached) {
        const bool backwards = step && pos < m_lastLoadedPos;
        const int n = int(ids.size());
        // Consecutive ids ahead are read by their range; else as many as a list takes.
        if (!step || m_walkRows == 0 || backwards != m_walkBackwards) {
            m_walkRows = kFirstRangeRows;
            m_walkBackwards = backwards;
        }
        int first = backwards ? qMax(0, pos - m_walkRows + 1) : pos;
        int last = backwards ? pos : qMin(n - 1, pos + m_walkRows - 1);
        if (step)
            m_walkRows = qMin(kRangeRows, m_walkRows * 2);
        if (!step) {
            first = last = pos;
        } else if (ids[last] - ids[first] != qint64(last - first)) {
            first = backwards ? qMax(0, pos - kWindowRows + 1) : pos;
            last = backwards ? pos : qMin(n - 1, pos + kWindowRows - 1);
        }
        if (Status s = readRows(table, ids, first, last, backwards); !s)
            return s;
        cached = findInWindow(id);
        if (!cached)
            return Status::error(Status::Code::RowGone);
    }
    m_row = cached->values;
    m_rowId = id;
    m_lastLoadedPos = pos;
    m_loaded = true;
    return Status::ok();
}

void RowReader::useTable(const TableDef& table)
{
    if (m_rowStatementTable == &table)
        return;
    m_rowStatement = Statement();
    m_rangeStatement = Statement();
    m_rangeBackStatement = Statement();
    m_batchStatement = Statement();
    m_rowStatementTable = &table;
}

QVector<QVariant> RowReader::rowValues(const TableDef& table, const Statement& stmt)
{
    const int n = int(table.columns.size());
    QVector<QVariant> values(n);
    QVariant* out = values.data();
    stmt.readRow([&] {
        for (int i = 0; i < n; ++i)
            out[i] = rowCellValue(table.columns[i], stmt.cell(i + 1));
    });
    return values;
}

Status RowReader::readRows(const TableDef& table, const QVector<qint64>& ids, int first, int last, bool backwards)
{
    useTable(table);
    enum class Kind { Row, Range, List };
    const Kind kind = first == last                                 ? Kind::Row
                      : ids[last] - ids[first] == qint64(last - first) ? Kind::Range
                                                                      : Kind::List;
    Statement& stmt = kind == Kind::Row     ? m_rowStatement
                      : kind == Kind::List  ? m_batchStatement
                      : backwards           ? m_rangeBackStatement
                                            : m_rangeStatement;
    const Status prepared = prepareOnce(*m_db, stmt, [&] {
        QString where;
        if (kind == Kind::Row) {
            where = QStringLiteral("rowid = ?");
        } else if (kind == Kind::Range) {
            // In the direction of travel: the row moved to comes first, and a read cut short by its bytes keeps
            // the rows nearest to it.
            where = backwards ? QStringLiteral("rowid BETWEEN ? AND ? ORDER BY rowid DESC")
                              : QStringLiteral("rowid BETWEEN ? AND ? ORDER BY rowid");
        } else {
            QStringList marks;
            for (int i = 0; i < kWindowRows; ++i)
                marks << QStringLiteral("?");
            where = QStringLiteral("rowid IN (%1)").arg(marks.join(QLatin1Char(',')));
        }
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(rowColumns(table), quoteIdentifier(table.name), where);
    });
    if (!prepared)
        return prepared;

    (void)stmt.reset();
    Status bound = Status::ok();
    if (kind == Kind::Row) {
        bound = stmt.bind(1, ids[first]);
    } else if (kind == Kind::Range) {
        bound = stmt.bindAll({ids[first], ids[last]});
    } else {
        for (int i = 0; bound && i < kWindowRows; ++i) {
            // Unused places hold null, which matches no row.
            bound = stmt.bind(i + 1, first + i <= last ? QVariant(ids[first + i]) : QVariant());
        }
    }
    if (!bound)
        return bound;
    m_window.clear();
    m_windowAt = -1;
    qsizetype bytes = 0;
    while (kind != Kind::Range || bytes < kWindowBytes) {
        Result<bool> row = stmt.step();
        if (!row) {
            (void)stmt.reset();
            m_window.clear();
            return row.status();
        }
        if (!row.value())
            break;
        QVector<QVariant> values = rowValues(table, stmt);
        for (const QVariant& v : std::as_const(values))
            bytes += v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData())->size() * 2 : 16;
        m_window.push_back({stmt.columnInt64(0), std::move(values)});
        // A row by its id is the only one: the reset below ends the read without stepping past it.
        if (kind == Kind::Row)
            break;
    }
    (void)stmt.reset(); // ends the read so writers of other views are not held up
    return Status::ok();
}

Result<QByteArray> RowReader::readBlob(const TableDef& table, int column) const
{
    if (m_row[column].isNull())
        return QByteArray();
    Result<BlobHandle> blob = BlobHandle::open(*m_db, table.name, table.columns[column].name, m_rowId, false);
    if (!blob)
        return blob.status();
    QByteArray bytes(blob->size(), Qt::Uninitialized);
    if (Status s = blob->read(bytes.data(), int(bytes.size()), 0); !s)
        return s;
    if (bytes.isNull())
        bytes = QByteArray(""); // stored but empty: not null
    return bytes;
}

Result<std::unique_ptr<QIODevice>> RowReader::openBlob(const TableDef& table, int column) const
{
    if (m_row[column].isNull())
        return std::unique_ptr<QIODevice>();
    Result<BlobHandle> blob = BlobHandle::open(*m_db, table.name, table.columns[column].name, m_rowId, false);
    if (!blob)
        return blob.status();
    return std::unique_ptr<QIODevice>(std::make_unique<BlobDevice>(std::move(blob.value())));
}

} // namespace mb
