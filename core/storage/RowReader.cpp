#include "core/storage/RowReader.h"

#include "core/storage/BlobDevice.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/RecordCursor.h"

#include <algorithm>

namespace mb {

namespace {

constexpr int kWindowRows = 32;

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
    m_batchStatement = Statement();
    m_idsStatement = Statement();
    m_rowStatementTable = nullptr;
    m_db = nullptr;
    forgetRows();
}

void RowReader::forgetRows()
{
    m_loaded = false;
    m_window.clear();
    m_lastLoadedPos = -1;
}

Result<QVector<qint64>> RowReader::selectIds(const TableDef& table, const Query& query)
{
    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(quoteIdentifier(table.name));
    QList<QVariant> params;
    QStringList where;
    for (const Query::Condition& c : query.conditions()) {
        const ColumnDef* column = table.column(c.column);
        if (!column)
            return Status::error(QStringLiteral("表 %1 没有列 %2").arg(table.name, c.column));
        where << QStringLiteral("%1 = ?").arg(quoteIdentifier(column->name));
        params << storedValue(*column, c.value);
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // No ORDER BY: without it a plain open reads the row ids from the small name index instead of every page of
    // the table, and sorting them here costs next to nothing.

    if (m_idsSql != sql)
        m_idsStatement = Statement();
    if (Status s = prepareOnce(*m_db, m_idsStatement, [&] { return sql; }); !s)
        return s;
    m_idsSql = sql;
    Statement& stmt = m_idsStatement;
    (void)stmt.reset();
    if (Status s = stmt.bindAll(params); !s)
        return s;
    QVector<qint64> ids;
    for (;;) {
        Result<bool> row = stmt.step();
        if (!row) {
            (void)stmt.reset();
            return row.status();
        }
        if (!row.value())
            break;
        ids.push_back(stmt.columnInt64(0));
    }
    (void)stmt.reset();
    if (!std::is_sorted(ids.cbegin(), ids.cend()))
        std::sort(ids.begin(), ids.end());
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
    auto cached = m_window.constFind(id);
    if (cached == m_window.constEnd()) {
        if (Status s = readWindow(table, ids, pos); !s)
            return s;
        cached = m_window.constFind(id);
        if (cached == m_window.constEnd())
            return Status::error(RecordCursor::rowGoneMessage());
    }
    m_row = cached.value();
    m_rowId = id;
    m_lastLoadedPos = pos;
    m_loaded = true;
    return Status::ok();
}

// Reads the row at `pos` and the next rows in the direction of the last move, in one read transaction.
Status RowReader::readWindow(const TableDef& table, const QVector<qint64>& ids, int pos)
{
    if (m_rowStatementTable != &table) {
        m_rowStatement = Statement();
        m_batchStatement = Statement();
        m_rowStatementTable = &table;
    }
    const bool backwards = m_lastLoadedPos >= 0 && pos < m_lastLoadedPos;
    const int first = backwards ? qMax(0, pos - kWindowRows + 1) : pos;
    const int last = qMin(int(ids.size()) - 1, first + kWindowRows - 1);
    // A set of one row (a search for a name) is read without the batch's list of places.
    const bool single = first == last;
    Statement& stmt = single ? m_rowStatement : m_batchStatement;
    const Status prepared = prepareOnce(*m_db, stmt, [&] {
        QStringList columns{QStringLiteral("rowid")};
        for (const ColumnDef& c : table.columns) {
            columns << (c.type == ColumnType::LongBinary ? QStringLiteral("length(%1)").arg(quoteIdentifier(c.name))
                                                         : quoteIdentifier(c.name));
        }
        QStringList marks;
        for (int i = 0; i < kWindowRows; ++i)
            marks << QStringLiteral("?");
        const QString where = single ? QStringLiteral("rowid = ?")
                                     : QStringLiteral("rowid IN (%1)").arg(marks.join(QLatin1Char(',')));
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(table.name), where);
    });
    if (!prepared)
        return prepared;

    (void)stmt.reset();
    for (int i = 0; i < (single ? 1 : kWindowRows); ++i) {
        // Unused places hold null, which matches no row.
        const QVariant id = first + i <= last ? QVariant(ids[first + i]) : QVariant();
        if (Status s = stmt.bind(i + 1, id); !s)
            return s;
    }
    m_window.clear();
    const int n = int(table.columns.size());
    for (;;) {
        Result<bool> row = stmt.step();
        if (!row) {
            (void)stmt.reset();
            m_window.clear();
            return row.status();
        }
        if (!row.value())
            break;
        QVector<QVariant> values(n);
        for (int i = 0; i < n; ++i)
            values[i] = readValue(table.columns[i], stmt.column(i + 1));
        m_window.insert(stmt.columnInt64(0), std::move(values));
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
