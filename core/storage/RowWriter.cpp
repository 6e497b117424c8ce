/*
 * Keeps a record set's pending row and stores it: plain column values in one hash, and each
 * long-binary column as a state plus a list of parts, either bytes in memory or a source run only
 * when the row is stored. store builds one INSERT or UPDATE and runs it in a write transaction. It
 * binds the plain values first, then each changed long-binary column as a zero-filled cell of the
 * pending size (or null), then the rowid. writePendingBlobs then fills those cells in place
 * through BlobStream, and storePreview settles the photo's preview, all before the commit. A part
 * whose source hands on a different number of bytes than it promised fails as PhotoFileChanged.
 */
#include "core/storage/RowWriter.h"

#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"
#include "core/storage/RecordCursor.h"

#include <algorithm>

namespace mb {

namespace {

// A long-binary value goes into its cell in pieces this large: few calls into SQLite, little memory.
constexpr qint64 kBlobWritePiece = 1 << 20;

// The failure for a value whose byte count differs from the count promised, whether a part's size
// or the cell's length.
Status changed()
{
    return Status::error(Status::Code::PhotoFileChanged);
}

// Takes the pieces of a value, of any length, and writes them into a cell that holds `size` zero bytes, a large
// piece at a time.
class BlobStream {
public:
    // The stream holds a reference to the handle, which must outlive it; `size` is the cell's
    // length, set by the zero blob bound in store.
    BlobStream(BlobHandle& blob, qint64 size) : m_blob(blob), m_size(size) {}

    Status append(QByteArrayView bytes)
    {
        // Refuses a byte past the cell's end before buffering anything, so a source that grew
        // fails instead of writing out of range.
        if (taken() + bytes.size() > m_size)
            return changed();
        // A large piece arriving with nothing held is written straight from the caller's memory;
        // with bytes held it must go through the buffer so the order stays.
        if (m_buffer.isEmpty() && bytes.size() >= kBlobWritePiece)
            return write(bytes);
        // The buffer is reserved once, to one piece or to what is left of the cell if less: a 300
        // KiB value reserves 300 KiB, not 1 MiB.
        if (m_buffer.capacity() == 0)
            m_buffer.reserve(qMin(m_size - m_written, kBlobWritePiece));
        while (!bytes.isEmpty()) {
            // Fills the buffer up to one piece and writes it when full: a 2.5 MiB value appended
            // in small pieces makes two full writes here and leaves half a MiB for finish.
            const qsizetype room = kBlobWritePiece - m_buffer.size();
            const QByteArrayView taken = bytes.first(qMin(room, bytes.size()));
            m_buffer.append(taken);
            bytes = bytes.sliced(taken.size());
            if (m_buffer.size() == kBlobWritePiece) {
                if (Status s = flush(); !s)
                    return s;
            }
        }
        return Status::ok();
    }

    // The bytes taken so far, written or held.
    qint64 taken() const { return m_written + m_buffer.size(); }

    // Writes what is still held; the cell must then be full.
    Status finish()
    {
        if (Status s = flush(); !s)
            return s;
        // A value shorter than its cell would leave trailing zero bytes stored, so it fails as
        // changed.
        return m_written == m_size ? Status::ok() : changed();
    }

private:
    Status flush()
    {
        if (m_buffer.isEmpty())
            return Status::ok();
        const Status s = write(m_buffer);
        m_buffer.resize(0); // keeps the room for the next piece
        return s;
    }

    Status write(QByteArrayView bytes)
    {
        // Writes at the offset reached so far, so pieces land in the order taken, and advances it
        // only after the write succeeds.
        if (Status s = m_blob.write(bytes.data(), int(bytes.size()), m_written); !s)
            return s;
        m_written += bytes.size();
        return Status::ok();
    }

    BlobHandle& m_blob;
    const qint64 m_size;
    qint64 m_written = 0;
    QByteArray m_buffer;
};

} // namespace

// The row starts over: pending values, long-binary changes and the preview are all forgotten.
void RowWriter::clear()
{
    m_values.clear();
    m_blobs.clear();
    m_preview = nullptr;
}

const QVariant* RowWriter::pendingValue(int column) const
{
    const auto it = m_values.constFind(column);
    // The pointer points into the hash and holds only until the next setValue or clear.
    return it == m_values.constEnd() ? nullptr : &it.value();
}

void RowWriter::setValue(int column, const QVariant& value)
{
    // Setting a column again replaces its pending value.
    m_values.insert(column, value);
}

void RowWriter::setBlobNull(int column)
{
    // Null drops any parts appended before, and the preview made from them.
    m_blobs[column] = {BlobState::Null, 0, {}};
    m_preview = nullptr;
}

void RowWriter::appendBytes(int column, QByteArrayView bytes)
{
    // operator[] makes an Unchanged change for a column first touched; it becomes Written here.
    BlobChange& change = m_blobs[column];
    change.state = BlobState::Written;
    change.size += bytes.size();
    // Pieces appended one after another are kept as one stretch.
    if (change.parts.isEmpty() || change.parts.last().source)
        change.parts.append(BlobPart());
    change.parts.last().bytes.append(bytes);
    change.parts.last().size += bytes.size();
}

void RowWriter::appendSource(int column, qint64 size, ChunkSource source)
{
    BlobChange& change = m_blobs[column];
    change.state = BlobState::Written;
    change.size += size;
    // A source part is a stretch of its own, so bytes appended after it start a new part; its size
    // is promised now and checked when it runs.
    change.parts.append({QByteArray(), std::move(source), size});
}

Result<QByteArray> RowWriter::pendingBytes(int column) const
{
    // value() gives an Unchanged default for an untouched column; Unchanged and Null both return a
    // null array, while Written always returns a non-null one.
    const BlobChange change = m_blobs.value(column);
    if (change.state != BlobState::Written)
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(change.size);
    for (const BlobPart& part : change.parts) {
        if (!part.source) {
            bytes += part.bytes;
            continue;
        }
        const qsizetype before = bytes.size();
        // Each source runs into the same array; a piece taking its part past the promised size, or
        // a run ending short, fails as changed.
        if (Status s = part.source([&](QByteArrayView piece) {
                if (bytes.size() - before + piece.size() > part.size)
                    return changed();
                bytes += piece;
                return Status::ok();
            });
            !s)
            return s;
        if (bytes.size() - before != part.size)
            return changed();
    }
    if (bytes.isNull())
        bytes = QByteArray(""); // an empty value, not a null one
    return bytes;
}

Status RowWriter::validate(const TableDef& table) const
{
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        // Only plain values are checked; the hash keys are column indexes of `table`.
        if (Status s = checkValue(table.columns[it.key()], it.value()); !s)
            return s;
    }
    return Status::ok();
}

Result<qint64> RowWriter::store(Database& db, const TableDef& table, bool adding, qint64 rowId) const
{
    // Plain columns come first, their values in `values`; the changed long-binary columns follow
    // in blobColumns order, bound separately below.
    QStringList names;
    QList<QVariant> values;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        const ColumnDef& column = table.columns[it.key()];
        names << quoteIdentifier(column.name);
        values << storedValue(column, it.value());
    }
    QList<int> blobColumns;
    for (auto it = m_blobs.constBegin(); it != m_blobs.constEnd(); ++it) {
        if (it->state == BlobState::Unchanged)
            continue;
        blobColumns << it.key();
        names << quoteIdentifier(table.columns[it.key()].name);
    }

    QString sql;
    if (adding) {
        const QStringList placeholders(names.size(), QStringLiteral("?"));
        // Adding with nothing pending still inserts a row with every column at its default; names
        // a, b give INSERT INTO t (a, b) VALUES (?, ?).
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table.name))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoteIdentifier(table.name), names.join(QStringLiteral(", ")),
                                         placeholders.join(QStringLiteral(", ")));
    } else if (!names.isEmpty()) {
        // Reached only when something is to be updated; an update with nothing pending builds no
        // statement and writes nothing.
        if (rowId < 0)
            return Status::error(Status::Code::NoCurrentRow);
        QStringList assignments;
        for (const QString& name : std::as_const(names))
            assignments << name + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                  .arg(quoteIdentifier(table.name), assignments.join(QStringLiteral(", ")));
    }

    // A refused row leaves the pending values and the pending photo as they are, for the next attempt.
    const Status saved = db.inWriteTransaction([&]() -> Status {
        if (!sql.isEmpty()) {
            Result<Statement> stmt = db.prepare(sql);
            if (!stmt)
                return stmt.status();
            if (Status s = stmt->bindAll(values); !s)
                return s;
            // Placeholders count from 1: with two plain values and a photo, the photo binds at 3
            // and the rowid at 4.
            int index = int(values.size()) + 1;
            for (int c : std::as_const(blobColumns)) {
                const BlobChange& blob = m_blobs[c];
                // The cell is made as long as the value and filled in place afterwards, without a copy of it.
                Status s = blob.state == BlobState::Written ? stmt->bindZeroBlob(index++, blob.size)
                                                            : stmt->bind(index++, QVariant());
                if (!s)
                    return s;
            }
            if (!adding) {
                if (Status s = stmt->bind(index, rowId); !s)
                    return s;
            }
            if (Status s = stmt->run(); !s)
                return s;
            // No row changed means no row with that id is stored, so the update fails as RowGone.
            if (!adding && db.changes() == 0)
                return Status::error(Status::Code::RowGone);
            // The new id is taken before the long-binary values are written, since their cells are
            // opened by rowid.
            if (adding)
                rowId = db.lastInsertRowId();
        }
        if (Status s = writePendingBlobs(db, table, rowId); !s)
            return s;
        return storePreview(db, table, rowId);
    });
    if (!saved)
        return saved;
    // The id passed in for an update, or the inserted row's id.
    return rowId;
}

Status RowWriter::writePendingBlobs(Database& db, const TableDef& table, qint64 rowId) const
{
    for (auto it = m_blobs.constBegin(); it != m_blobs.constEnd(); ++it) {
        const BlobChange& change = it.value();
        // Null and Unchanged columns were settled by the statement; a Written value of zero bytes
        // is already whole as an empty zero blob.
        if (change.state != BlobState::Written || change.size == 0)
            continue;
        // Opened for writing on the stored row; the cell's length is fixed, so the stream must
        // fill it exactly.
        Result<BlobHandle> blob = BlobHandle::open(db, table.name, table.columns[it.key()].name, rowId, true);
        if (!blob)
            return blob.status();
        BlobStream stream(blob.value(), change.size);
        for (const BlobPart& part : change.parts) {
            const qint64 before = stream.taken();
            const Status s = part.source ? part.source([&](QByteArrayView piece) { return stream.append(piece); })
                                         : stream.append(part.bytes);
            if (!s)
                return s;
            // Each part must hand on exactly its size: a source whose bytes changed since it was
            // appended fails here.
            if (stream.taken() - before != part.size)
                return changed();
        }
        if (Status s = stream.finish(); !s)
            return s;
    }
    return Status::ok();
}

Status RowWriter::storePreview(Database& db, const TableDef& table, qint64 rowId) const
{
    // photo is -1 for a table without the photo column, and value(-1) then gives an Unchanged
    // default.
    const int photo = table.indexOf(schema::kPhotoColumn);
    const BlobChange change = m_blobs.value(photo);
    if (photo < 0 || change.state == BlobState::Unchanged)
        return Status::ok();
    // A preview made from other bytes than those stored (more were appended since) would show another photo.
    const std::optional<StoredPreview> made = m_preview && change.state == BlobState::Written ? m_preview() : std::nullopt;
    // A null photo, or a preview of another length, makes replace get nullopt.
    const bool fits = made && made->photoSize == change.size;
    return previews::replace(db, table.name, rowId, fits ? made : std::nullopt);
}

Status RowWriter::deleteRow(Database& db, const TableDef& table, qint64 rowId)
{
    // The row and its photo's preview go together: a later row given the same id must not show this photo.
    return db.inWriteTransaction([&]() -> Status {
        Result<Statement> stmt =
            db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(table.name)));
        if (!stmt)
            return stmt.status();
        if (Status s = stmt->bind(1, rowId); !s)
            return s;
        if (Status s = stmt->run(); !s)
            return s;
        // The preview is removed in the same transaction as the row, so a failure here keeps the
        // row as well.
        return previews::remove(db, table.name, rowId);
    });
}

} // namespace mb
