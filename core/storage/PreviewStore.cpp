#include "core/storage/PreviewStore.h"

#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <cstring>

namespace mb::previews {

namespace {

// IGNORE keeps a row already stored under the same kind and row id; REPLACE overwrites it.
Status insert(Database& db, const QString& table, qint64 rowId, const StoredPreview& made, bool orIgnore)
{
    Result<Statement> stmt = db.prepare(
        QStringLiteral("INSERT OR %1 INTO %2 (kind, row_id, photo_size, width, height, picture, screen_copy) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(orIgnore ? QStringLiteral("IGNORE") : QStringLiteral("REPLACE"), kPreviewTable));
    if (!stmt)
        return stmt.status();
    // Values bind in the order of the column list; an empty screen copy is stored as NULL.
    if (Status s = stmt->bindAll({table, rowId, made.photoSize, made.natural.width(), made.natural.height(),
                                  made.picture, made.screenCopy.isEmpty() ? QVariant() : QVariant(made.screenCopy)});
        !s)
        return s;
    return stmt->run();
}

// Whether the row's photo is these bytes.
bool holdsPhoto(Database& db, const QString& table, qint64 rowId, const QByteArray& photo)
{
    // A different length settles it without reading; otherwise the blob is compared in 1 MiB
    // pieces, so a 2.5 MiB photo takes reads of 1, 1 and 0.5 MiB.
    Result<BlobHandle> blob = BlobHandle::open(db, table, schema::kPhotoColumn, rowId, false);
    if (!blob || blob->size() != photo.size())
        return false;
    constexpr qint64 kPiece = 1024 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (qint64 at = 0; at < photo.size(); at += kPiece) {
        const int length = int(qMin(kPiece, photo.size() - at));
        if (!blob->read(piece.data(), length, at) || memcmp(piece.constData(), photo.constData() + at, size_t(length)) != 0)
            return false;
    }
    return true;
}

Result<bool> hasCopyColumn(Database& db)
{
    // SQLite's table_info gives one row per column with the name in column 1; a missing table
    // gives no rows, so false.
    Result<Statement> info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(kPreviewTable));
    if (!info)
        return info.status();
    bool found = false;
    // Once set, found stays true for the remaining columns.
    if (Status s = info->forEachRow([&] { found = found || info->column(1).toString() == u"screen_copy"; }); !s)
        return s;
    return found;
}

} // namespace

Status ensureTable(Database& db)
{
    // IF NOT EXISTS makes repeated calls harmless; the table must exist before its columns can be
    // looked up.
    if (Status s = db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (kind TEXT NOT NULL, row_id INTEGER NOT NULL, "
                                          "photo_size INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, "
                                          "picture BLOB NOT NULL, screen_copy BLOB, PRIMARY KEY (kind, row_id)) "
                                          "WITHOUT ROWID")
                               .arg(kPreviewTable));
        !s)
        return s;
    Result<bool> hasCopies = hasCopyColumn(db);
    if (!hasCopies)
        return hasCopies.status();
    if (hasCopies.value())
        return Status::ok();
    // Rows written before this get NULL in the new column.
    return db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN screen_copy BLOB").arg(kPreviewTable));
}

Result<std::optional<StoredPreview>> read(Database& db, const QString& table, qint64 rowId, qint64 photoSize)
{
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT photo_size, width, height, picture FROM %1 "
                                                       "WHERE kind = ? AND row_id = ?")
                                            .arg(kPreviewTable));
    // The table's existence is looked up only after the prepare fails; if that lookup fails or the
    // table exists, the prepare's error is returned.
    if (!stmt) {
        // A book from before previews: nothing to read, and nothing wrong.
        Result<bool> exists = db.hasTable(kPreviewTable);
        if (exists && !exists.value())
            return std::optional<StoredPreview>();
        return stmt.status();
    }
    if (Status s = stmt->bindAll({table, rowId}); !s)
        return s;
    Result<bool> row = stmt->step();
    if (!row)
        return row.status();
    // A stored photo_size of 52,000 asked for with 53,100 means a stale preview: nothing, not an
    // error.
    if (!row.value() || stmt->columnInt64(0) != photoSize)
        return std::optional<StoredPreview>();
    StoredPreview preview;
    preview.photoSize = photoSize;
    preview.natural = QSize(int(stmt->columnInt64(1)), int(stmt->columnInt64(2)));
    preview.picture = stmt->columnBytes(3).toByteArray();
    // A zero width or height or an empty picture is also treated as no preview.
    if (preview.natural.isEmpty() || preview.picture.isEmpty())
        return std::optional<StoredPreview>();
    return std::optional<StoredPreview>(std::move(preview));
}

Result<QByteArray> readScreenCopy(Database& db, const QString& table, qint64 rowId, qint64 photoSize)
{
    // The SQL itself excludes NULL copies, other types, stale rows and copies longer than 16 MiB,
    // so each of these reads as empty.
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT screen_copy FROM %1 WHERE kind = ? AND row_id = ? "
                                                       "AND photo_size = ? AND typeof(screen_copy) = 'blob' "
                                                       "AND length(screen_copy) <= %2")
                                            .arg(kPreviewTable)
                                            .arg(kMaxScreenCopyBytes));
    // First the table, then the column; any other cause returns the prepare's error.
    if (!stmt) {
        // A book from before previews, or from before screen copies: nothing to read, and nothing wrong.
        Result<bool> exists = db.hasTable(kPreviewTable);
        if (exists && !exists.value())
            return QByteArray();
        Result<bool> hasCopies = hasCopyColumn(db);
        if (hasCopies && !hasCopies.value())
            return QByteArray();
        return stmt.status();
    }
    if (Status s = stmt->bindAll({table, rowId, photoSize}); !s)
        return s;
    Result<bool> row = stmt->step();
    if (!row)
        return row.status();
    if (!row.value())
        return QByteArray();
    return stmt->columnBytes(0).toByteArray();
}

Status remove(Database& db, const QString& table, qint64 rowId)
{
    // A book without the table has nothing to delete, which is not an error.
    Result<bool> exists = db.hasTable(kPreviewTable);
    if (!exists)
        return exists.status();
    if (!exists.value())
        return Status::ok();
    Result<Statement> stmt =
        db.prepare(QStringLiteral("DELETE FROM %1 WHERE kind = ? AND row_id = ?").arg(kPreviewTable));
    if (!stmt)
        return stmt.status();
    if (Status s = stmt->bindAll({table, rowId}); !s)
        return s;
    return stmt->run();
}

Status replace(Database& db, const QString& table, qint64 rowId, const std::optional<StoredPreview>& made)
{
    // Without a new preview only the removal runs, and no table is made.
    if (!made)
        return remove(db, table, rowId);
    if (Status s = ensureTable(db); !s)
        return s;
    return insert(db, table, rowId, *made, false);
}

Result<bool> storeMadeLater(Database& db, const QString& table, qint64 rowId, const StoredPreview& made,
                            qint64 dataVersion, const QByteArray& photo)
{
    bool stored = false;
    const Status done = db.inWriteTransaction([&]() -> Status {
        // Another connection stored something since the photo was read: it may have been this photo.
        Result<qint64> version = db.scalar(QStringLiteral("PRAGMA data_version"));
        if (!version)
            return version.status();
        // A changed photo ends the transaction with success and stored left false: nothing
        // written, no error.
        if (version.value() != dataVersion && !holdsPhoto(db, table, rowId, photo))
            return Status::ok();
        if (Status s = ensureTable(db); !s)
            return s;
        // A preview made from a photo of another length is deleted, so the insert below yields
        // only to a preview of this same photo.
        Result<Statement> stale = db.prepare(
            QStringLiteral("DELETE FROM %1 WHERE kind = ? AND row_id = ? AND photo_size <> ?").arg(kPreviewTable));
        if (!stale)
            return stale.status();
        if (Status s = stale->bindAll({table, rowId, made.photoSize}); !s)
            return s;
        if (Status s = stale->run(); !s)
            return s;
        if (Status s = insert(db, table, rowId, made, true); !s)
            return s;
        // changes() is 1 when the insert wrote a row and 0 when IGNORE kept an existing preview.
        stored = db.changes() > 0;
        return Status::ok();
    });
    // A failed transaction returns its error.
    if (!done)
        return done;
    return stored;
}

} // namespace mb::previews
