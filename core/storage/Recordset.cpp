#include "core/storage/Recordset.h"

#include "core/storage/BlobDevice.h"
#include "core/storage/Database.h"

#include <QBuffer>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace mb {

namespace {

// Chunks of a photo chosen during an edit wait here, inside the encrypted file, until the edit ends.
const QString kStagingTable = QStringLiteral("mb_staged_chunk");
// Staged chunks older than this were left by a program that ended in the middle of an edit.
constexpr qint64 kAbandonedAfterSeconds = 24 * 60 * 60;

QString notOpenMessage()
{
    return QStringLiteral("记录集没有打开");
}

QString noCurrentRowMessage()
{
    return QStringLiteral("没有当前记录");
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

} // namespace

// ---------------------------------------------------------------- Field

Result<QVariant> Field::value() const
{
    return m_rs->value(m_column);
}

Status Field::setValue(const QVariant& value)
{
    return m_rs->setValue(m_column, value);
}

Status Field::setNull()
{
    return m_rs->setNull(m_column);
}

Status Field::appendChunk(QByteArrayView bytes)
{
    return m_rs->appendChunk(m_column, bytes);
}

Status Field::appendChunks(const ChunkSource& source)
{
    return m_rs->appendChunks(m_column, source);
}

void Field::discardChunks()
{
    m_rs->discardChunks(m_column);
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(QObject* parent) : QObject(parent) {}

Recordset::~Recordset()
{
    discardStaged();
}

Status Recordset::open(Database* db, const Query& query)
{
    discardStaged();
    resetPending();
    m_db = nullptr;
    m_ids.clear();
    m_pos = -1;
    m_onDeletedRow = false;
    m_loaded = false;
    dropWindow();
    m_query = query;

    const TableDef* table = schema::find(query.table());
    if (db != m_statementsDb) {
        m_idsStatement.reset();
        m_rowStatement.reset();
        m_batchStatement.reset();
        m_rowStatementTable = nullptr;
        m_statementsDb = db;
    }
    if (!db || !table) {
        emit currentChanged();
        return Status::error(table ? notOpenMessage() : QStringLiteral("没有这个表：%1").arg(query.table()));
    }

    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(quoteIdentifier(table->name));
    QList<QVariant> params;
    QStringList where;
    for (const Query::Condition& c : query.conditions()) {
        const ColumnDef* column = table->column(c.column);
        if (!column) {
            emit currentChanged();
            return Status::error(QStringLiteral("表 %1 没有列 %2").arg(table->name, c.column));
        }
        QVariant bound = c.value;
        if (column->type == ColumnType::Date) {
            QDate date;
            // Text that is not a date matches nothing: NULL equals no value.
            bound = parseDate(c.value, &date) ? QVariant(date.toString(Qt::ISODate)) : QVariant();
        }
        where << QStringLiteral("%1 = ?").arg(quoteIdentifier(column->name));
        params << bound;
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // No ORDER BY: without it a plain open reads the row ids from the small name index instead of every page of
    // the table, and sorting them here costs next to nothing.

    if (!m_idsStatement || m_idsSql != sql) {
        m_idsStatement.reset();
        Result<Statement> prepared = db->prepare(sql);
        if (!prepared) {
            emit currentChanged();
            return prepared.status();
        }
        m_idsStatement = std::make_unique<Statement>(std::move(prepared.value()));
        m_idsSql = sql;
    }
    Statement* stmt = m_idsStatement.get();
    (void)stmt->reset();
    for (int i = 0; i < params.size(); ++i) {
        if (Status s = stmt->bind(i + 1, params[i]); !s) {
            emit currentChanged();
            return s;
        }
    }
    QVector<qint64> ids;
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row) {
            (void)stmt->reset();
            emit currentChanged();
            return row.status();
        }
        if (!row.value())
            break;
        ids.push_back(stmt->columnInt64(0));
    }
    (void)stmt->reset();
    if (!std::is_sorted(ids.cbegin(), ids.cend()))
        std::sort(ids.begin(), ids.end());
    m_db = db;
    m_table = table;
    m_ids = std::move(ids);
    m_pos = m_ids.isEmpty() ? -1 : 0;
    emit currentChanged();
    return Status::ok();
}

void Recordset::close()
{
    discardStaged();
    m_rowStatement.reset();
    m_batchStatement.reset();
    m_idsStatement.reset();
    m_statementsDb = nullptr;
    m_rowStatementTable = nullptr;
    dropWindow();
    resetPending();
    m_db = nullptr;
    m_ids.clear();
    m_pos = -1;
    m_loaded = false;
    emit currentChanged();
}

int Recordset::position() const
{
    if (m_mode == EditMode::Adding || m_onDeletedRow || m_pos < 0 || m_pos >= m_ids.size())
        return -1;
    return m_pos;
}

bool Recordset::bof() const
{
    if (!m_db)
        return true;
    if (m_mode == EditMode::Adding)
        return false;
    return m_ids.isEmpty() || m_pos < 0;
}

bool Recordset::eof() const
{
    if (!m_db)
        return true;
    if (m_mode == EditMode::Adding)
        return false;
    return m_ids.isEmpty() || m_pos >= m_ids.size();
}

bool Recordset::hasCurrentRow() const
{
    return m_db && (m_mode == EditMode::Adding || (!m_onDeletedRow && m_pos >= 0 && m_pos < m_ids.size()));
}

Status Recordset::checkOpen() const
{
    return m_db ? Status::ok() : Status::error(notOpenMessage());
}

Status Recordset::checkColumn(int column) const
{
    if (Status s = checkOpen(); !s)
        return s;
    if (column < 0 || column >= m_table->columns.size())
        return Status::error(QStringLiteral("没有这一列"));
    return Status::ok();
}

Status Recordset::saveIfPending()
{
    if (m_mode == EditMode::None)
        return Status::ok();
    return update();
}

Status Recordset::moveFirst()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (Status s = saveIfPending(); !s)
        return s;
    if (m_ids.isEmpty())
        return Status::error(QStringLiteral("记录集中没有记录"));
    m_pos = 0;
    m_onDeletedRow = false;
    m_loaded = false;
    emit currentChanged();
    return Status::ok();
}

Status Recordset::moveLast()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (Status s = saveIfPending(); !s)
        return s;
    if (m_ids.isEmpty())
        return Status::error(QStringLiteral("记录集中没有记录"));
    m_pos = int(m_ids.size()) - 1;
    m_onDeletedRow = false;
    m_loaded = false;
    emit currentChanged();
    return Status::ok();
}

Status Recordset::moveNext()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (Status s = saveIfPending(); !s)
        return s;
    if (eof())
        return Status::error(QStringLiteral("已经在最后一条记录之后"));
    // After a delete the next row has slid into the deleted row's place.
    if (!m_onDeletedRow)
        ++m_pos;
    m_onDeletedRow = false;
    m_loaded = false;
    emit currentChanged();
    return Status::ok();
}

Status Recordset::movePrevious()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (Status s = saveIfPending(); !s)
        return s;
    if (bof())
        return Status::error(QStringLiteral("已经在第一条记录之前"));
    --m_pos;
    m_onDeletedRow = false;
    m_loaded = false;
    emit currentChanged();
    return Status::ok();
}

Status Recordset::addNew()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (Status s = saveIfPending(); !s)
        return s;
    m_mode = EditMode::Adding;
    m_pending.clear();
    m_pendingBlobs.clear();
    m_loaded = false;
    emit currentChanged();
    return Status::ok();
}

void Recordset::dropWindow() const
{
    m_window.clear();
    m_lastLoadedPos = -1;
}

// Reads the current row and the next rows in the direction of the last move, in one read transaction.
Status Recordset::readWindow() const
{
    constexpr int kWindowRows = 32;
    if (m_rowStatementTable != m_table) {
        m_rowStatement.reset();
        m_batchStatement.reset();
        m_rowStatementTable = m_table;
    }
    const bool backwards = m_lastLoadedPos >= 0 && m_pos < m_lastLoadedPos;
    const int first = backwards ? qMax(0, m_pos - kWindowRows + 1) : m_pos;
    const int last = qMin(int(m_ids.size()) - 1, first + kWindowRows - 1);
    // A set of one row (a search for a name) is read without the batch's list of places.
    const bool single = first == last;
    std::unique_ptr<Statement>& prepared = single ? m_rowStatement : m_batchStatement;
    if (!prepared) {
        QStringList columns{QStringLiteral("rowid")};
        for (const ColumnDef& c : m_table->columns) {
            columns << (c.type == ColumnType::LongBinary ? QStringLiteral("length(%1)").arg(quoteIdentifier(c.name))
                                                         : quoteIdentifier(c.name));
        }
        QStringList marks;
        for (int i = 0; i < kWindowRows; ++i)
            marks << QStringLiteral("?");
        const QString where = single ? QStringLiteral("rowid = ?")
                                     : QStringLiteral("rowid IN (%1)").arg(marks.join(QLatin1Char(',')));
        Result<Statement> made = m_db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                   .arg(columns.join(QStringLiteral(", ")),
                                                        quoteIdentifier(m_table->name), where));
        if (!made)
            return made.status();
        prepared = std::make_unique<Statement>(std::move(made.value()));
    }

    Statement* stmt = prepared.get();
    (void)stmt->reset();
    for (int i = 0; i < (single ? 1 : kWindowRows); ++i) {
        // Unused places hold null, which matches no row.
        const QVariant id = first + i <= last ? QVariant(m_ids[first + i]) : QVariant();
        if (Status s = stmt->bind(i + 1, id); !s)
            return s;
    }
    m_window.clear();
    const int n = int(m_table->columns.size());
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row) {
            (void)stmt->reset();
            m_window.clear();
            return row.status();
        }
        if (!row.value())
            break;
        QVector<QVariant> values(n);
        for (int i = 0; i < n; ++i) {
            QVariant v = stmt->column(i + 1);
            if (m_table->columns[i].type == ColumnType::Date && !v.isNull()) {
                // Stored dates are ISO text; anything else goes through the lenient reading.
                QDate date = QDate::fromString(v.toString(), Qt::ISODate);
                if (date.isValid() || parseDate(v.toString(), &date))
                    v = date;
            }
            values[i] = std::move(v);
        }
        m_window.insert(stmt->columnInt64(0), std::move(values));
    }
    (void)stmt->reset(); // ends the read so writers of other views are not held up
    return Status::ok();
}

qint64 Recordset::currentId() const
{
    return (m_pos >= 0 && m_pos < m_ids.size()) ? m_ids[m_pos] : -1;
}

Status Recordset::loadCurrent() const
{
    if (m_loaded)
        return Status::ok();
    const int n = int(m_table->columns.size());
    m_row = QVector<QVariant>(n);
    if (m_mode == EditMode::Adding) {
        m_loaded = true;
        return Status::ok();
    }
    if (m_onDeletedRow)
        return Status::error(QStringLiteral("当前记录已被删除"));
    const qint64 id = currentId();
    if (id < 0)
        return Status::error(noCurrentRowMessage());

    auto cached = m_window.constFind(id);
    if (cached == m_window.constEnd()) {
        if (Status s = readWindow(); !s)
            return s;
        cached = m_window.constFind(id);
        if (cached == m_window.constEnd())
            return Status::error(QStringLiteral("这条记录已不存在"));
    }
    m_row = cached.value();
    m_lastLoadedPos = m_pos;
    m_loaded = true;
    return Status::ok();
}

Result<QVariant> Recordset::value(int column) const
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (!hasCurrentRow())
        return Status::error(noCurrentRowMessage());
    const bool isBlob = m_table->columns[column].type == ColumnType::LongBinary;
    if (isBlob) {
        const PendingBlob pending = m_pendingBlobs.value(column);
        if (pending.state == BlobState::Null)
            return QVariant();
        if (pending.state == BlobState::Staged) {
            Result<QByteArray> staged = readStagedBlob();
            if (!staged)
                return staged.status();
            return QVariant(staged.value());
        }
        if (m_mode == EditMode::Adding)
            return QVariant();
        Result<QByteArray> bytes = readStoredBlob(column);
        if (!bytes)
            return bytes.status();
        return bytes->isNull() ? QVariant() : QVariant(bytes.value());
    }
    if (auto it = m_pending.constFind(column); it != m_pending.constEnd())
        return it.value();
    if (Status s = loadCurrent(); !s)
        return s;
    return m_row[column];
}

qint64 Recordset::blobSize(int column) const
{
    if (!checkColumn(column) || !hasCurrentRow())
        return 0;
    const PendingBlob pending = m_pendingBlobs.value(column);
    if (pending.state == BlobState::Null)
        return 0;
    if (pending.state == BlobState::Staged)
        return pending.size;
    if (!loadCurrent())
        return 0;
    return m_row[column].toLongLong();
}

Result<std::unique_ptr<QIODevice>> Recordset::openBlob(int column) const
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (!hasCurrentRow())
        return Status::error(noCurrentRowMessage());
    const PendingBlob pending = m_pendingBlobs.value(column);
    if (pending.state == BlobState::Null || (pending.state == BlobState::Unchanged && m_mode == EditMode::Adding))
        return std::unique_ptr<QIODevice>();
    if (pending.state == BlobState::Staged) {
        Result<QByteArray> staged = readStagedBlob();
        if (!staged)
            return staged.status();
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(staged.value());
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    }
    if (Status s = loadCurrent(); !s)
        return s;
    if (m_row[column].isNull())
        return std::unique_ptr<QIODevice>();
    Result<BlobHandle> blob = BlobHandle::open(*m_db, m_table->name, m_table->columns[column].name, currentId(), false);
    if (!blob)
        return blob.status();
    return std::unique_ptr<QIODevice>(std::make_unique<BlobDevice>(std::move(blob.value())));
}

Result<QByteArray> Recordset::readStoredBlob(int column) const
{
    if (Status s = loadCurrent(); !s)
        return s;
    if (m_row[column].isNull())
        return QByteArray();
    Result<BlobHandle> blob = BlobHandle::open(*m_db, m_table->name, m_table->columns[column].name, currentId(), false);
    if (!blob)
        return blob.status();
    QByteArray bytes(blob->size(), Qt::Uninitialized);
    if (Status s = blob->read(bytes.data(), int(bytes.size()), 0); !s)
        return s;
    if (bytes.isNull())
        bytes = QByteArray(""); // stored but empty: not null
    return bytes;
}

Result<QByteArray> Recordset::readStagedBlob() const
{
    Result<Statement> stmt =
        m_db->prepare(QStringLiteral("SELECT data FROM %1 WHERE owner = ? ORDER BY seq").arg(kStagingTable));
    if (!stmt)
        return stmt.status();
    if (Status s = stmt->bind(1, m_stageOwner); !s)
        return s;
    QByteArray bytes;
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        bytes += stmt->column(0).toByteArray();
    }
    return bytes;
}

Status Recordset::setValue(int column, const QVariant& value)
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (!hasCurrentRow())
        return Status::error(noCurrentRowMessage());
    if (m_table->columns[column].type == ColumnType::LongBinary) {
        if (value.isNull())
            return setNull(column);
        if (Status s = setNull(column); !s)
            return s;
        return appendChunk(column, value.toByteArray());
    }
    if (m_mode == EditMode::None)
        m_mode = EditMode::Editing;
    m_pending.insert(column, value);
    return Status::ok();
}

Status Recordset::inWriteTransaction(const std::function<Status()>& work)
{
    // The book stays locked only while one write runs: a refused or failed write gives the lock up at once, so
    // the other views never wait for an edit that is still open here.
    if (Status s = m_db->exec(QStringLiteral("BEGIN IMMEDIATE")); !s)
        return s;
    Status done = work();
    if (done)
        done = m_db->exec(QStringLiteral("COMMIT"));
    if (!done && m_db->inTransaction())
        (void)m_db->exec(QStringLiteral("ROLLBACK"));
    return done;
}

Status Recordset::setNull(int column)
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (!hasCurrentRow())
        return Status::error(noCurrentRowMessage());
    if (m_mode == EditMode::None)
        m_mode = EditMode::Editing;
    if (m_table->columns[column].type != ColumnType::LongBinary) {
        m_pending.insert(column, QVariant());
        return Status::ok();
    }
    if (m_pendingBlobs.value(column).state == BlobState::Staged) {
        if (Status s = inWriteTransaction([this] { return removeStagedChunks(); }); !s)
            return s;
        m_stagedChunks = 0;
    }
    m_pendingBlobs[column] = {BlobState::Null, 0};
    return Status::ok();
}

Status Recordset::appendChunk(int column, QByteArrayView bytes)
{
    return appendChunks(column, [bytes](const ChunkSink& sink) { return sink(bytes); });
}

Status Recordset::appendChunks(int column, const ChunkSource& source)
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (m_table->columns[column].type != ColumnType::LongBinary)
        return Status::error(QStringLiteral("“%1”不能追加数据块").arg(m_table->columns[column].name));
    if (!hasCurrentRow())
        return Status::error(noCurrentRowMessage());
    if (m_mode == EditMode::None)
        m_mode = EditMode::Editing;
    if (m_pendingBlobs.value(column).state == BlobState::Unchanged && m_mode == EditMode::Editing &&
        blobSize(column) > 0) {
        // Appending to a stored photo would need its bytes first; the photo transfer always nulls the column.
        return Status::error(QStringLiteral("请先清空“%1”再追加数据").arg(m_table->columns[column].name));
    }
    if (m_stageOwner == 0)
        m_stageOwner = qint64(QRandomGenerator::system()->generate64() >> 1) | 1;

    qint64 added = 0;
    qint64 chunks = m_stagedChunks;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const Status staged = inWriteTransaction([&]() -> Status {
        if (Status s = m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (owner INTEGER NOT NULL, seq INTEGER "
                                                 "NOT NULL, staged INTEGER NOT NULL, data BLOB NOT NULL, "
                                                 "PRIMARY KEY (owner, seq))")
                                      .arg(kStagingTable));
            !s)
            return s;
        Result<Statement> sweep =
            m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE owner <> ? AND staged < ?").arg(kStagingTable));
        if (!sweep)
            return sweep.status();
        if (Status s = sweep->bind(1, m_stageOwner); !s)
            return s;
        if (Status s = sweep->bind(2, now - kAbandonedAfterSeconds); !s)
            return s;
        if (Status s = sweep->run(); !s)
            return s;
        Result<Statement> insert = m_db->prepare(
            QStringLiteral("INSERT INTO %1 (owner, seq, staged, data) VALUES (?, ?, ?, ?)").arg(kStagingTable));
        if (!insert)
            return insert.status();
        return source([&](QByteArrayView bytes) -> Status {
            (void)insert->reset();
            const QVariant values[] = {QVariant(m_stageOwner), QVariant(chunks), QVariant(now),
                                       QVariant(QByteArray::fromRawData(bytes.data(), bytes.size()))};
            for (int i = 0; i < 4; ++i) {
                if (Status s = insert->bind(i + 1, values[i]); !s)
                    return s;
            }
            if (Status s = insert->run(); !s)
                return s;
            ++chunks;
            added += bytes.size();
            return Status::ok();
        });
    });
    if (!staged)
        return staged;
    m_stagedChunks = chunks;
    PendingBlob& after = m_pendingBlobs[column];
    after.state = BlobState::Staged;
    after.size += added;
    return Status::ok();
}

void Recordset::discardChunks(int column)
{
    if (!m_pendingBlobs.contains(column))
        return;
    if (m_pendingBlobs[column].state == BlobState::Staged)
        discardStaged();
    m_pendingBlobs.remove(column);
}

Status Recordset::validate() const
{
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        const ColumnDef& column = m_table->columns[it.key()];
        const QVariant& v = it.value();
        if (v.isNull())
            continue;
        if (column.type == ColumnType::Text) {
            const qsizetype length = characterCount(v.toString());
            if (length > column.size) {
                return Status::error(QStringLiteral("“%1”的内容过长：最多 %2 个字符，现在是 %3 个")
                                         .arg(column.name)
                                         .arg(column.size)
                                         .arg(length));
            }
        } else if (column.type == ColumnType::Date) {
            QDate date;
            if (v.metaType().id() == QMetaType::QDate ? !v.toDate().isValid()
                                                      : (!v.toString().trimmed().isEmpty() &&
                                                         !parseDate(v.toString(), &date))) {
                return Status::error(
                    QStringLiteral("“%1”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7").arg(column.name));
            }
        }
    }
    return Status::ok();
}

bool Recordset::parseDate(const QString& text, QDate* date)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QDate parsed(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!parsed.isValid())
        return false;
    *date = parsed;
    return true;
}

Status Recordset::update()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (m_mode == EditMode::None)
        return Status::ok();
    if (Status s = validate(); !s)
        return s;

    // Values as stored: dates in ISO form, empty dates as null.
    QList<int> columns;
    QList<QVariant> values;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        QVariant v = it.value();
        if (m_table->columns[it.key()].type == ColumnType::Date && !v.isNull()) {
            QDate date = v.toDate();
            if (v.metaType().id() != QMetaType::QDate && !parseDate(v.toString(), &date))
                v = QVariant();
            else
                v = date.toString(Qt::ISODate);
        }
        columns << it.key();
        values << v;
    }

    QStringList assignments;
    QStringList names;
    QStringList placeholders;
    for (int c : columns) {
        names << quoteIdentifier(m_table->columns[c].name);
        placeholders << QStringLiteral("?");
        assignments << names.last() + QStringLiteral(" = ?");
    }
    QList<int> blobColumns;
    for (auto it = m_pendingBlobs.constBegin(); it != m_pendingBlobs.constEnd(); ++it) {
        if (it->state == BlobState::Unchanged)
            continue;
        blobColumns << it.key();
        names << quoteIdentifier(m_table->columns[it.key()].name);
        placeholders << QStringLiteral("?");
        assignments << names.last() + QStringLiteral(" = ?");
    }

    qint64 rowId = currentId();
    QString sql;
    if (m_mode == EditMode::Adding) {
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_table->name))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoteIdentifier(m_table->name), names.join(QStringLiteral(", ")),
                                         placeholders.join(QStringLiteral(", ")));
    } else if (!names.isEmpty()) {
        if (rowId < 0 || m_onDeletedRow)
            return Status::error(noCurrentRowMessage());
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                  .arg(quoteIdentifier(m_table->name), assignments.join(QStringLiteral(", ")));
    }

    // One short transaction: the row, its photo from the staging table and the staging rows' removal are stored
    // together or not at all. A refused row keeps its pending values and staged photo for the next attempt.
    const Status saved = inWriteTransaction([&]() -> Status {
        if (!sql.isEmpty()) {
            Result<Statement> stmt = m_db->prepare(sql);
            if (!stmt)
                return stmt.status();
            int index = 1;
            for (const QVariant& v : std::as_const(values)) {
                if (Status s = stmt->bind(index++, v); !s)
                    return s;
            }
            for (int c : std::as_const(blobColumns)) {
                const PendingBlob& blob = m_pendingBlobs[c];
                Status s = blob.state == BlobState::Staged ? stmt->bindZeroBlob(index++, blob.size)
                                                           : stmt->bind(index++, QVariant());
                if (!s)
                    return s;
            }
            if (m_mode == EditMode::Editing) {
                if (Status s = stmt->bind(index, rowId); !s)
                    return s;
            }
            if (Status s = stmt->run(); !s)
                return s;
            if (m_mode == EditMode::Editing && m_db->changes() == 0)
                return Status::error(QStringLiteral("这条记录已不存在"));
            if (m_mode == EditMode::Adding)
                rowId = m_db->lastInsertRowId();
        }
        for (int c : std::as_const(blobColumns)) {
            if (m_pendingBlobs[c].state != BlobState::Staged)
                continue;
            if (Status s = writeStagedBlob(c, rowId, m_pendingBlobs[c].size); !s)
                return s;
        }
        return removeStagedChunks();
    });
    if (!saved)
        return saved;
    m_stageOwner = 0;
    m_stagedChunks = 0;

    if (m_mode == EditMode::Adding) {
        m_ids.push_back(rowId);
        m_pos = int(m_ids.size()) - 1;
        m_onDeletedRow = false;
    }
    resetPending();
    m_loaded = false;
    dropWindow();
    emit currentChanged();
    return Status::ok();
}

Status Recordset::writeStagedBlob(int column, qint64 rowId, qint64 size)
{
    Result<BlobHandle> blob = BlobHandle::open(*m_db, m_table->name, m_table->columns[column].name, rowId, true);
    if (!blob)
        return blob.status();
    Result<Statement> chunks =
        m_db->prepare(QStringLiteral("SELECT data FROM %1 WHERE owner = ? ORDER BY seq").arg(kStagingTable));
    if (!chunks)
        return chunks.status();
    if (Status s = chunks->bind(1, m_stageOwner); !s)
        return s;
    qint64 offset = 0;
    for (;;) {
        Result<bool> row = chunks->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        const QByteArray chunk = chunks->column(0).toByteArray();
        if (offset + chunk.size() > size)
            break;
        if (Status s = blob->write(chunk.constData(), int(chunk.size()), offset); !s)
            return s;
        offset += chunk.size();
    }
    // Staged rows can go missing (cleared as abandoned by another program): never store a photo with a hole.
    if (offset != size)
        return Status::error(QStringLiteral("选择的照片已不在暂存区中，请重新选择照片"));
    return Status::ok();
}

// Removes this edit's staged chunks, and the staging table once nobody uses it. Runs inside a write transaction.
Status Recordset::removeStagedChunks()
{
    if (m_stageOwner == 0)
        return Status::ok();
    Result<Statement> remove = m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(kStagingTable));
    if (!remove) // no staging table: nothing was staged
        return Status::ok();
    if (Status s = remove->bind(1, m_stageOwner); !s)
        return s;
    if (Status s = remove->run(); !s)
        return s;
    {
        Result<Statement> left = m_db->prepare(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(kStagingTable));
        if (!left)
            return left.status();
        Result<bool> any = left->step();
        if (!any)
            return any.status();
        if (any.value())
            return Status::ok(); // another edit still waits to be stored
    }
    // Emptied before it is dropped: dropping a full table with secure delete on holds every freed page in memory.
    return m_db->exec(QStringLiteral("DROP TABLE %1").arg(kStagingTable));
}

void Recordset::discardStaged()
{
    if (m_stageOwner != 0 && m_db) {
        // A failure leaves the rows behind until they count as abandoned.
        (void)inWriteTransaction([this] { return removeStagedChunks(); });
    }
    m_stageOwner = 0;
    m_stagedChunks = 0;
}

void Recordset::resetPending()
{
    m_mode = EditMode::None;
    m_pending.clear();
    m_pendingBlobs.clear();
}

void Recordset::cancelUpdate()
{
    discardStaged();
    resetPending();
    m_loaded = false;
    emit currentChanged();
}

Status Recordset::deleteCurrent()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (m_mode == EditMode::Adding) {
        // Deleting a row that was never stored simply drops it.
        cancelUpdate();
        return Status::ok();
    }
    const qint64 id = m_onDeletedRow ? -1 : currentId();
    if (id < 0)
        return Status::error(noCurrentRowMessage());
    discardStaged();
    resetPending();
    Result<Statement> stmt = m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_table->name)));
    if (!stmt)
        return stmt.status();
    if (Status s = stmt->bind(1, id); !s)
        return s;
    if (Status s = stmt->run(); !s)
        return s;
    m_ids.removeAt(m_pos);
    m_onDeletedRow = true;
    m_loaded = false;
    dropWindow();
    emit currentChanged();
    return Status::ok();
}

Field Recordset::field(const QString& column)
{
    return Field(this, columnIndex(column));
}

int Recordset::columnIndex(const QString& column) const
{
    return m_table ? m_table->indexOf(column) : -1;
}

} // namespace mb
