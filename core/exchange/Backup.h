#pragma once

#include "core/storage/AppPaths.h"
#include "core/storage/FolderSwap.h"
#include "core/storage/Status.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mb {

class BookSession;

// A backup is one SQLCipher file with the book's key and cipher settings: the book's own pages, copied while a read
// transaction holds every writer off (as they lie in the file in a rollback journal mode, through SQLite's backup
// API in WAL mode), plus
//
//   mb_backup_info(key TEXT PRIMARY KEY, value)  -- format "memorybook-backup", version, made, counts
//   mb_backup_file(path TEXT PRIMARY KEY, size INTEGER, data BLOB)  -- "music/<name>", "vidio/<name>", "sys.txt"
//
// so that it is as secret as the book and can be opened with the sqlcipher shell like the book.
inline const QString kBackupFormat = QStringLiteral("memorybook-backup");
inline constexpr int kBackupVersion = 1;

// Something in a backup that is not part of the book.
struct BackupItem {
    enum class Kind { Trigger, View, Index, Table, Column };
    Kind kind;
    QString name;  // the object, or the column
    QString table; // the column's table
    bool operator==(const BackupItem&) const = default;
};

struct BackupContents {
    int teachers = 0;
    int classmates = 0;
    int corners = 0;       // rows of the campus table
    int files = 0;         // media files and the introduction
    qint64 fileBytes = 0;
    QString made;          // when the backup was made, yyyy-MM-dd HH:mm
    // What the backup holds besides the book (triggers, views, other tables, other columns): a restore leaves it
    // out.
    QList<BackupItem> ignored;
};

// `done` of `total` bytes handled; return false to stop (nothing is then changed).
using BackupProgress = std::function<bool(qint64 done, qint64 total)>;

// Writes the backup of the session's book, the media folders and the introduction to `target`, through a temporary file
// beside it that replaces `target` only when complete. Consistent while other connections have the book open:
// their writes wait until the book's pages have been copied.
Result<BackupContents> writeBackup(const BookSession& session, const QString& target, const BackupProgress& progress = {});

// Checks a backup without changing anything: that the password opens it, its marker and version, SQLite's
// integrity check, and the book's tables. What it holds. `keyRefused` tells whether a failure may be only the
// password (the file is whole but does not open with it): the restore then asks for the backup's password.
Result<BackupContents> inspectBackup(const QString& backupPath, const QString& password, bool* keyRefused = nullptr);
// The same with the key of the session's book: a backup made since its last change of password.
Result<BackupContents> inspectBackup(const BookSession& session, const QString& backupPath, bool* keyRefused = nullptr);

// Replaces the book, the media folders and the introduction with the backup's. Checks the backup first, builds a
// new book beside the current one from the program's own tables and copies the known columns into it (nothing the
// backup's schema says is run), unpacks the files, opens the new book, then calls `closeConnections` (which
// closes every connection besides the session's) and, with the session's connection closed, swaps the data in
// through a journal (see FolderSwap.h): a failure, or a kill at any point, leaves the current data or the restored
// data, whole. The restored book has the key of the backup (`password`), which the session then holds. `step` is
// called at each step of the swap, for tests.
// An empty `password` stands for the book's own key.
Result<BackupContents> restoreBackup(BookSession& session, const QString& backupPath,
                                     const std::optional<QString>& password,
                                     const std::function<void()>& closeConnections,
                                     const BackupProgress& progress = {}, const SwapStep& step = {});

// The same before any session holds the book (at start, when its password is forgotten): the caller holds the
// book's lock, so nothing has the book open. The restored book has the key `password`, the backup's.
Result<BackupContents> restoreBackupWithoutSession(const AppPaths& paths, const QString& backupPath,
                                                   const QString& password, const BackupProgress& progress = {},
                                                   const SwapStep& step = {});

} // namespace mb
