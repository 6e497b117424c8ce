/*
 * Gives the book's files and folders owner-only modes. makePrivate uses lstat so a symbolic link
 * is refused untouched, and calls chmod only when the permission bits differ. makeBookPrivate
 * applies it to the folder, the database and its side files, and each media folder with the files
 * directly in it, ignoring failures.
 */
#include "core/storage/PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace mb {

bool makePrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    const mode_t wanted = S_ISDIR(info.st_mode) ? kPrivateFolderMode : kPrivateFileMode;
    // 07777 includes setuid, setgid and sticky bits, so a file at 04600 is changed too.
    if ((info.st_mode & 07777) == wanted)
        return true;
    return ::chmod(name.constData(), wanted) == 0;
}

void makeBookPrivate(const AppPaths& paths)
{
    (void)makePrivate(paths.folder());
    const QString book = paths.database();
    for (const QString& file : {book, book + QStringLiteral("-journal"), book + QStringLiteral("-wal"),
                                book + QStringLiteral("-shm"), paths.flagFile(), paths.introduction()}) {
        if (QFile::exists(file))
            (void)makePrivate(file);
    }
    for (const QString& folder : {paths.musicFolder(), paths.videoFolder()}) {
        // A media folder that is missing, a link or not changeable is skipped along with its
        // files.
        if (!makePrivate(folder))
            continue;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            (void)makePrivate(dir.filePath(name));
    }
}

} // namespace mb
