#pragma once

#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"
#include "core/storage/Status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>
#include <optional>

namespace mb {

class Database;

// Takes one piece of a long-binary value.
using ChunkSink = std::function<Status(QByteArrayView)>;
// Hands every piece of a value to the sink, in order; a failure stops it. It may be run more than once (a save
// that failed is tried again), and hands on the same bytes each time.
using ChunkSource = std::function<Status(const ChunkSink&)>;

// The pending row of a record set: the values set since it was last stored, what becomes of each long-binary
// column, the checks against the column rules, and the SQL that stores or deletes a row.
class RowWriter {
public:
    enum class BlobState { Unchanged, Null, Written };
    // One stretch of a pending long-binary value: bytes appended in memory, or `size` bytes a source hands on when
    // the row is stored.
    struct BlobPart {
        QByteArray bytes;
        ChunkSource source;
        qint64 size = 0;
    };
    struct BlobChange {
        BlobState state = BlobState::Unchanged;
        qint64 size = 0; // the bytes of every part
        QList<BlobPart> parts;
    };

    void clear();

    // The pending value of a column that is not long-binary, or null when it has none.
    const QVariant* pendingValue(int column) const;
    void setValue(int column, const QVariant& value);

    BlobState blobState(int column) const { return m_blobs.value(column).state; }
    qint64 blobSize(int column) const { return m_blobs.value(column).size; }
    void setBlobNull(int column);
    void appendBytes(int column, QByteArrayView bytes);
    void appendSource(int column, qint64 size, ChunkSource source);
    // The column goes back to its stored value.
    void dropBlob(int column)
    {
        m_blobs.remove(column);
        m_preview = nullptr;
    }
    // A pending long-binary value in memory, every source run: for showing it before it is stored.
    Result<QByteArray> pendingBytes(int column) const;
    // The preview of the photo appended now, written with it when it is stored whole. It is asked for once the photo
    // is written, inside the same transaction, so it can be made meanwhile on another thread.
    void setPreview(PendingPreview preview) { m_preview = std::move(preview); }

    // Checks the pending values against the column sizes and dates.
    Status validate(const TableDef& table) const;

    // Stores the pending row as a new row, or over the stored row `rowId`, its long-binary values written straight
    // into it, in one short write transaction: all of it, or nothing. Returns the row's id.
    Result<qint64> store(Database& db, const TableDef& table, bool adding, qint64 rowId) const;
    // Deletes a stored row at once.
    static Status deleteRow(Database& db, const TableDef& table, qint64 rowId);

private:
    // Writes the pending long-binary values (the photo) into the row `rowId`, whose cells already hold as many
    // zero bytes: runs inside the save's write transaction, after the row's values and before the commit.
    Status writePendingBlobs(Database& db, const TableDef& table, qint64 rowId) const;

    QHash<int, QVariant> m_values;
    QHash<int, BlobChange> m_blobs;
    PendingPreview m_preview;

    // Inside the store's transaction, right after the photo is written: the preview follows the photo.
    Status storePreview(Database& db, const TableDef& table, qint64 rowId) const;
};

} // namespace mb
