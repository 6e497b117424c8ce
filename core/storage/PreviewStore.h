#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace mb {

class Database;

// A small picture of a stored photo, kept beside it in the book so that a view can show a large photo without
// reading and decoding all of it:
//
//   mb_photo_preview(kind TEXT, row_id INTEGER, photo_size INTEGER, width INTEGER, height INTEGER, picture BLOB,
//                    screen_copy BLOB, PRIMARY KEY (kind, row_id)) WITHOUT ROWID
//
// `kind` is the record's table ("teacher", "class", "school"), `width` x `height` the photo's natural size as shown
// (its orientation applied) and `photo_size` the length of the photo it was made from: a preview whose length no
// longer matches is stale. The table is made with the first preview; a book made before it has none, and every
// reader treats a missing table as a missing preview. `screen_copy` (NULL when the photo is small enough, and in rows
// written before the column was added) is the photo at screen size, for what shows it larger than a record view.
inline const QString kPreviewTable = QStringLiteral("mb_photo_preview");

struct StoredPreview {
    qint64 photoSize = 0;
    QSize natural;
    QByteArray picture; // an encoded image (JPEG, or PNG where the photo has transparency)
    QByteArray screenCopy; // an encoded image, upright, or empty; not read by read() (see readScreenCopy)
};

// A preview being made: called when it is needed, it waits for it (nothing when none could be made).
using PendingPreview = std::function<std::optional<StoredPreview>()>;

namespace previews {

// Makes the table when the book has none yet, and gives one made before screen copies their column.
Status ensureTable(Database& db);

// The preview of a row's photo, or nothing when there is none or it was made from another photo than the one of
// photoSize bytes.
Result<std::optional<StoredPreview>> read(Database& db, const QString& table, qint64 rowId, qint64 photoSize);

// A copy fitted to 1200 x 2400 takes well under this; a longer one was not written by this program and is not read.
inline constexpr qint64 kMaxScreenCopyBytes = 16 * 1024 * 1024;

// The screen copy kept beside the preview of a row's photo of photoSize bytes, or empty when there is none (no
// preview, a stale one, a photo small enough, a preview made before copies were kept, one too long to be a copy).
Result<QByteArray> readScreenCopy(Database& db, const QString& table, qint64 rowId, qint64 photoSize);

// The row's photo changed: its preview goes, and `made` (when given) takes its place. Runs inside the caller's
// write transaction, the one that writes the photo.
Status replace(Database& db, const QString& table, qint64 rowId, const std::optional<StoredPreview>& made);

// The row is deleted (inside the caller's write transaction).
Status remove(Database& db, const QString& table, qint64 rowId);

// Stores a preview made later from `photo`, the photo's bytes as read when it had no preview, in a short write
// transaction of its own, unless a preview is there by then or the row no longer holds that photo. Whether it does
// is taken from PRAGMA data_version (`dataVersion` was read with the photo) when no other connection has stored
// anything since, else from the stored bytes themselves (an empty `photo`, one not kept in memory: not stored).
// Returns whether it was stored.
Result<bool> storeMadeLater(Database& db, const QString& table, qint64 rowId, const StoredPreview& made,
                            qint64 dataVersion, const QByteArray& photo);

} // namespace previews
} // namespace mb
