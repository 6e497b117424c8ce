/*
 * Ties a cursor over the selected row ids, a lazy reader of the current row and a writer of the
 * pending row into one scrollable record set, and gives the Field handle that forwards each call
 * to it by column index. open() reads the ids, and every move first saves a pending edit, then
 * steps the cursor and drops the cached current row so the next read loads the new one. Reads look
 * at the writer's pending value before the stored row, while writes put the set into Editing or
 * Adding until update() stores the row or cancelUpdate() drops it. Every change of row or values
 * ends by emitting currentChanged().
 */
#include "core/storage/Recordset.h"

#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"

#include <QBuffer>

namespace mb {

namespace {

// The one error every entry point returns while no connection is held.
Status notOpen()
{
    return Status::error(Status::Code::RecordsetClosed);
}

} // namespace

// ---------------------------------------------------------------- Field

Result<QVariant> Field::value() const
{
    // A Field made from an unknown column name carries -1, which checkColumn refuses with
    // NoSuchColumn.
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

Status Field::appendChunks(qint64 size, ChunkSource source)
{
    return m_rs->appendChunks(m_column, size, std::move(source));
}

void Field::discardChunks()
{
    m_rs->discardChunks(m_column);
}

// ---------------------------------------------------------------- Recordset: opening

Recordset::Recordset(QObject* parent) : QObject(parent) {}

Recordset::~Recordset() = default;

Status Recordset::open(Database* db, const Query& query)
{
    // State is cleared before anything can fail, so a failed open leaves the set closed; m_table
    // alone keeps the previous table.
    resetPending();
    m_db = nullptr;
    m_cursor.clear();
    m_reader.forgetRows();
    m_query = query;
    // The reader gets the connection before the null check, so a different connection releases its
    // prepared statements even when the open fails.
    m_reader.useConnection(db);

    const TableDef* table = schema::find(query.table());
    if (!db || !table) {
        emit currentChanged();
        // With a known table the failure is a missing connection; an unknown table reports
        // NoSuchTable whether or not a connection was given.
        return table ? notOpen() : Status::error(Status::Code::NoSuchTable, {.name = query.table()});
    }
    Result<QVector<qint64>> ids = m_reader.selectIds(*table, query);
    if (!ids) {
        emit currentChanged();
        return ids.status();
    }
    // The connection is kept only once the ids are read, so isOpen() is true only after a
    // successful open.
    m_db = db;
    m_table = table;
    m_cursor.reset(std::move(ids.value()));
    emit currentChanged();
    return Status::ok();
}

void Recordset::close()
{
    // Prepared statements go with the reader; m_table stays set, so columnIndex() still answers
    // after close.
    m_reader.release();
    resetPending();
    m_db = nullptr;
    m_cursor.clear();
    emit currentChanged();
}

// ---------------------------------------------------------------- Recordset: position

int Recordset::position() const
{
    // While adding, the cursor may still sit on a stored row, but the new row has no index yet.
    return m_mode == EditMode::Adding || !m_cursor.hasRow() ? -1 : m_cursor.index();
}

bool Recordset::bof() const
{
    if (!m_db)
        return true;
    // A new row counts as current, so the set is at neither end while adding.
    return m_mode != EditMode::Adding && m_cursor.bof();
}

bool Recordset::eof() const
{
    if (!m_db)
        return true;
    return m_mode != EditMode::Adding && m_cursor.eof();
}

bool Recordset::hasCurrentRow() const
{
    return m_db && (m_mode == EditMode::Adding || m_cursor.hasRow());
}

Status Recordset::checkOpen() const
{
    return m_db ? Status::ok() : notOpen();
}

Status Recordset::checkColumn(int column) const
{
    if (Status s = checkOpen(); !s)
        return s;
    if (column < 0 || column >= m_table->columns.size())
        return Status::error(Status::Code::NoSuchColumn);
    return Status::ok();
}

Status Recordset::checkCurrent(int column) const
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (!hasCurrentRow())
        return Status::error(Status::Code::NoCurrentRow);
    return Status::ok();
}

Status Recordset::saveIfPending()
{
    if (m_mode == EditMode::None)
        return Status::ok();
    return update();
}

// Checks run in this order, so a refused save keeps the cursor where it was; a step that fails
// after a successful save leaves that save stored.
Status Recordset::move(Status (RecordCursor::*step)())
{
    if (Status s = checkOpen(); !s)
        return s;
    if (Status s = saveIfPending(); !s)
        return s;
    if (Status s = (m_cursor.*step)(); !s)
        return s;
    m_reader.forgetCurrent();
    emit currentChanged();
    return Status::ok();
}

Status Recordset::moveFirst()
{
    return move(&RecordCursor::moveFirst);
}

Status Recordset::moveLast()
{
    return move(&RecordCursor::moveLast);
}

Status Recordset::moveNext()
{
    return move(&RecordCursor::moveNext);
}

Status Recordset::movePrevious()
{
    return move(&RecordCursor::movePrevious);
}

Status Recordset::moveToId(qint64 id)
{
    if (Status s = checkOpen(); !s)
        return s;
    // Membership is tested before saving, so an id outside the set never stores the pending edit.
    if (!m_cursor.ids().contains(id))
        return Status::error(Status::Code::RowGone);
    if (Status s = saveIfPending(); !s)
        return s;
    if (Status s = m_cursor.moveTo(id); !s)
        return s;
    m_reader.forgetCurrent();
    emit currentChanged();
    return Status::ok();
}

// ---------------------------------------------------------------- Recordset: reading

Status Recordset::loadCurrent() const
{
    // Const yet it fills the mutable reader; a loaded row is reused until a move, update or cancel
    // forgets it.
    if (m_reader.isLoaded())
        return Status::ok();
    if (m_mode == EditMode::Adding) {
        // A new row reads as one null value per column.
        m_reader.loadBlank(int(m_table->columns.size()));
        return Status::ok();
    }
    if (m_cursor.onDeletedRow())
        return Status::error(Status::Code::RowDeleted);
    if (!m_cursor.hasRow())
        return Status::error(Status::Code::NoCurrentRow);
    return m_reader.load(*m_table, m_cursor.ids(), m_cursor.index());
}

Result<QVariant> Recordset::value(int column) const
{
    // The stored row as read, nothing pending: what a view does for every field on every move.
    if (m_mode == EditMode::None && m_reader.isLoaded() && m_db && column >= 0 && column < m_table->columns.size() &&
        !isBlob(column))
        return m_reader.value(column);
    // Long-binary columns never come from the fast path above: the writer's state decides first,
    // then the stored bytes are read in full.
    if (Status s = checkCurrent(column); !s)
        return s;
    if (isBlob(column)) {
        const RowWriter::BlobState pending = m_writer.blobState(column);
        if (pending == RowWriter::BlobState::Null)
            return QVariant();
        if (pending == RowWriter::BlobState::Written) {
            Result<QByteArray> bytes = m_writer.pendingBytes(column);
            if (!bytes)
                return bytes.status();
            return QVariant(bytes.value());
        }
        if (m_mode == EditMode::Adding)
            return QVariant();
        if (Status s = loadCurrent(); !s)
            return s;
        Result<QByteArray> bytes = m_reader.readBlob(*m_table, column);
        if (!bytes)
            return bytes.status();
        // A stored but empty value comes back as an empty, non-null array, unlike a null column.
        return bytes->isNull() ? QVariant() : QVariant(bytes.value());
    }
    if (const QVariant* pending = m_writer.pendingValue(column))
        return *pending;
    if (Status s = loadCurrent(); !s)
        return s;
    return m_reader.value(column);
}

qint64 Recordset::blobSize(int column) const
{
    // Any failure, like a null column, reports 0.
    if (!checkCurrent(column))
        return 0;
    const RowWriter::BlobState pending = m_writer.blobState(column);
    if (pending == RowWriter::BlobState::Null)
        return 0;
    if (pending == RowWriter::BlobState::Written)
        return m_writer.blobSize(column);
    if (!loadCurrent())
        return 0;
    // The reader holds length(column) for long-binary columns, so a null one gives a null value
    // and so 0.
    return m_reader.value(column).toLongLong();
}

Result<std::unique_ptr<QIODevice>> Recordset::openBlob(int column) const
{
    if (Status s = checkCurrent(column); !s)
        return s;
    const RowWriter::BlobState pending = m_writer.blobState(column);
    if (pending == RowWriter::BlobState::Null ||
        (pending == RowWriter::BlobState::Unchanged && m_mode == EditMode::Adding))
        return std::unique_ptr<QIODevice>();
    if (pending == RowWriter::BlobState::Written) {
        // A pending value is copied into a read-only buffer the caller owns.
        Result<QByteArray> bytes = m_writer.pendingBytes(column);
        if (!bytes)
            return bytes.status();
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes.value());
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    }
    if (Status s = loadCurrent(); !s)
        return s;
    return m_reader.openBlob(*m_table, column);
}

// ---------------------------------------------------------------- Recordset: the pending row

void Recordset::beginEdit()
{
    // Adding stays Adding; only an unedited row becomes Editing.
    if (m_mode == EditMode::None)
        m_mode = EditMode::Editing;
}

Status Recordset::addNew()
{
    if (Status s = checkOpen(); !s)
        return s;
    // A pending edit is stored before the new row starts; when that fails, nothing changes.
    if (Status s = saveIfPending(); !s)
        return s;
    m_mode = EditMode::Adding;
    m_writer.clear();
    m_reader.forgetCurrent();
    emit currentChanged();
    return Status::ok();
}

Status Recordset::setValue(int column, const QVariant& value)
{
    if (Status s = checkCurrent(column); !s)
        return s;
    if (isBlob(column)) {
        if (value.isNull())
            return setNull(column);
        // Nulling first moves the column out of Unchanged, so checkAppend's rule against appending
        // to a stored value lets the bytes through.
        if (Status s = setNull(column); !s)
            return s;
        return appendChunk(column, value.toByteArray());
    }
    beginEdit();
    m_writer.setValue(column, value);
    return Status::ok();
}

Status Recordset::setNull(int column)
{
    if (Status s = checkCurrent(column); !s)
        return s;
    beginEdit();
    if (!isBlob(column)) {
        m_writer.setValue(column, QVariant());
        return Status::ok();
    }
    m_writer.setBlobNull(column);
    return Status::ok();
}

Status Recordset::checkAppend(int column)
{
    if (Status s = checkColumn(column); !s)
        return s;
    if (!isBlob(column))
        return Status::error(Status::Code::CannotAppend, {.name = m_table->columns[column].name});
    if (!hasCurrentRow())
        return Status::error(Status::Code::NoCurrentRow);
    // blobSize() loads the current row when it is not loaded yet.
    if (m_writer.blobState(column) == RowWriter::BlobState::Unchanged && m_mode != EditMode::Adding &&
        blobSize(column) > 0) {
        // Appending to a stored photo would need its bytes first; the photo transfer always nulls the column.
        return Status::error(Status::Code::ClearBeforeAppend, {.name = m_table->columns[column].name});
    }
    return Status::ok();
}

Status Recordset::appendChunk(int column, QByteArrayView bytes)
{
    if (Status s = checkAppend(column); !s)
        return s;
    beginEdit();
    m_writer.appendBytes(column, bytes);
    return Status::ok();
}

Status Recordset::appendChunks(int column, qint64 size, ChunkSource source)
{
    if (Status s = checkAppend(column); !s)
        return s;
    // A size of 0 is accepted; a negative size or an empty source is not.
    if (size < 0 || !source)
        return Status::error(Status::Code::NothingToAppend);
    beginEdit();
    m_writer.appendSource(column, size, std::move(source));
    return Status::ok();
}

void Recordset::setPhotoPreview(PendingPreview preview)
{
    m_writer.setPreview(std::move(preview));
}

qint64 Recordset::neighbourId(int offset) const
{
    if (!m_cursor.hasRow())
        return -1;
    // Widened before adding the offset: with ids {3,5,8} at index 2, offset 1 gives 3, past the
    // end, so -1.
    const qsizetype at = qsizetype(m_cursor.index()) + offset;
    return at >= 0 && at < m_cursor.ids().size() ? m_cursor.ids()[at] : -1;
}

void Recordset::discardChunks(int column)
{
    // Runs without the open or column checks of the other writers and emits no currentChanged();
    // the edit mode stays as it was.
    m_writer.dropBlob(column);
}

Status Recordset::validate() const
{
    // Before the first open there is no table, and nothing pending either.
    return m_table ? m_writer.validate(*m_table) : Status::ok();
}

bool Recordset::parseDate(const QString& text, QDate* date)
{
    return mb::parseDate(text, date);
}

Status Recordset::update()
{
    if (Status s = checkOpen(); !s)
        return s;
    if (m_mode == EditMode::None)
        return Status::ok();
    // A refused row is not stored and stays pending with its mode.
    if (Status s = validate(); !s)
        return s;
    const bool adding = m_mode == EditMode::Adding;
    Result<qint64> stored = m_writer.store(*m_db, *m_table, adding, m_cursor.currentId());
    if (!stored)
        return stored.status();

    // The stored new row's id joins the cursor and becomes current.
    if (adding)
        m_cursor.appendAndGo(stored.value());
    resetPending();
    // The whole read-ahead window is dropped, not just the current row, so the next read shows
    // what was stored.
    m_reader.forgetRows();
    emit currentChanged();
    return Status::ok();
}

void Recordset::resetPending()
{
    m_mode = EditMode::None;
    m_writer.clear();
}

void Recordset::cancelUpdate()
{
    resetPending();
    m_reader.forgetCurrent();
    emit currentChanged();
}

Status Recordset::deleteCurrent()
{
    if (Status s = checkOpen(); !s)
        return s;
    // Nothing is written to the table.
    if (m_mode == EditMode::Adding) {
        // Deleting a row that was never stored simply drops it.
        cancelUpdate();
        return Status::ok();
    }
    const qint64 id = m_cursor.currentId();
    // At either end there is no id to delete.
    if (id < 0)
        return Status::error(Status::Code::NoCurrentRow);
    // A pending edit of the row is dropped, not saved, before it is deleted.
    resetPending();
    if (Status s = RowWriter::deleteRow(*m_db, *m_table, id); !s)
        return s;
    // The cursor drops the id only after the table delete succeeded.
    m_cursor.removeCurrent();
    m_reader.forgetRows();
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
