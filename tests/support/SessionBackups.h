#pragma once

#include "core/common/Settings.h"
#include "core/exchange/Backup.h"
#include "core/storage/BookSession.h"

// Backups and restores go through a session on the book, as the window's do.
inline mb::Result<mb::BackupContents> backupOf(const mb::AppPaths& paths, const QString& password,
                                               const QString& target, const mb::BackupProgress& progress = {})
{
    return mb::writeBackup(mb::BookSession(paths, password), target, progress);
}

// `bookKey` is the key the book has before the restore.
inline mb::Result<mb::BackupContents> restoreOver(const mb::AppPaths& paths, const QString& backup,
                                                  const QString& password,
                                                  const std::function<void()>& closeConnections,
                                                  const QString& bookKey = mb::defaultDatabasePassword())
{
    mb::BookSession session(paths, bookKey);
    return mb::restoreBackup(session, backup, password, closeConnections);
}
