#pragma once

#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"
#include "core/storage/Status.h"

#include <QHash>
#include <QVariant>

#include <optional>

namespace mb {

class Database;
class PhotoStaging;

// The pending row of a record set: the values set since it was last stored, what becomes of each long-binary
// column, the checks against the column rules, and the SQL that stores or deletes a row.
class RowWriter {
public:
    enum class BlobState { Unchanged, Null, Staged };
    struct BlobChange {
        BlobState state = BlobState::Unchanged;
        qint64 size = 0; // bytes staged so far
    };

    void clear();
    // True when storing would write anything to the row.
    bool hasChanges() const;

    // The pending value of a column that is not long-binary, or null when it has none.
    const QVariant* pendingValue(int column) const;
    void setValue(int column, const QVariant& value);

    BlobChange blob(int column) const { return m_blobs.value(column); }
    void setBlobNull(int column);
    void addStagedBytes(int column, qint64 bytes);
    // The column goes back to its stored value.
    void dropBlob(int column)
    {
        m_blobs.remove(column);
        m_preview.reset();
    }
    // The preview of the photo staged now, written with it when it is stored whole.
    void setPreview(const StoredPreview& preview) { m_preview = preview; }

    // Checks the pending values against the column sizes and dates.
    Status validate(const TableDef& table) const;

    // Stores the pending row as a new row, or over the stored row `rowId`, together with its staged photo, in one
    // short write transaction that also removes the staged chunks: all of it, or nothing. Returns the row's id.
    Result<qint64> store(Database& db, const TableDef& table, bool adding, qint64 rowId,
                         const PhotoStaging& staging) const;
    // Deletes a stored row at once.
    static Status deleteRow(Database& db, const TableDef& table, qint64 rowId);

private:
    QHash<int, QVariant> m_values;
    QHash<int, BlobChange> m_blobs;
    std::optional<StoredPreview> m_preview;

    // Inside the store's transaction, right after the photo is written: the preview follows the photo.
    Status storePreview(Database& db, const TableDef& table, qint64 rowId) const;
};

} // namespace mb
