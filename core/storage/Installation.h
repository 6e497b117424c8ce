#pragma once

#include "core/storage/AppPaths.h"
#include "core/storage/Status.h"

#include <QString>

#include <functional>
#include <optional>

namespace mb {

// Where the program finds the files it ships (the manual, the sample book) and where it keeps the book.
// Run from its build folder or any folder of its own, everything is in that folder. Installed as
// <prefix>/bin/memorybook beside <prefix>/share/memorybook, the shipped files are in the latter, and the book is
// kept in the user's data folder: a system folder is no place for a person's data, even when it can be written.
class Installation {
public:
    // Whether this user may write into a folder. The default asks the file system itself; tests give another
    // answer, since a root user writes everywhere.
    using WriteCheck = std::function<bool(const QString& folder)>;

    explicit Installation(const QString& programFolder, WriteCheck canWrite = {});

    const QString& programFolder() const { return m_program; }
    bool isInstalled() const { return !m_installedShare.isEmpty(); }
    // The folder of the manual and of the sample book.
    const QString& sharedFolder() const { return isInstalled() ? m_installedShare : m_program; }

    // The folder to keep the book in: the program's own folder when the program is not installed and the folder
    // can be written; otherwise the user's data folder, made when it is missing.
    Result<QString> bookFolder(const QString& userDataFolder = defaultUserDataFolder()) const;

    // A book beside the program that this user cannot write (a folder another user, root, built the program in):
    // bookFolder() would pass it by for the user's data folder. The start asks what to do with it.
    struct UnwritableBook {
        QString bookFolder;      // the program's folder, which holds the book
        QString userFolder;      // the user's data folder
        bool userFolderHasBook;  // which already holds a book of its own
    };
    // Nothing when the program is installed, its folder holds no book, or this user may write it.
    std::optional<UnwritableBook> unwritableBook(const QString& userDataFolder = defaultUserDataFolder()) const;

    // QStandardPaths' AppDataLocation: ~/.local/share/memorybook.
    static QString defaultUserDataFolder();

private:
    QString m_program;
    QString m_installedShare;
    WriteCheck m_canWrite;
};

// Whether the folder holds a book: its database file.
bool holdsBook(const QString& folder);

// Copies the book in `from` (the database, the media folders, the introduction and the flag file) into the folder
// `target`, whole or not at all: into a temporary folder beside `target` that is then renamed to it, or, when
// `target` holds other files already, through a swap into it (see FolderSwap.h). Refuses a target that holds a book.
Status copyBookInto(const AppPaths& from, const QString& target);

// The sample book's files, inside the shared folder.
QString sampleBookFolder(const QString& sharedFolder);

} // namespace mb
