/*
 * Decides where the program finds its shipped files and where it keeps the book, and copies a book
 * into a folder whole or not at all. The constructor counts the program as installed only when its
 * folder is named "bin" and a sibling share/memorybook folder exists; bookFolder and
 * unwritableBook both rest on that and on the write check. copyBookInto first copies the source's
 * existing entries into a hidden staging folder on the target's file system and makes them
 * owner-only. It then either renames the staging folder onto an empty target or hands it to
 * swapIntoFolder.
 */
#include "core/storage/Installation.h"

#include "core/storage/FolderSwap.h"
#include "core/storage/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>

namespace mb {

namespace {

// Asks the file system itself: permission bits do not tell about read-only mounts, ACLs or the root user.
bool canWriteInto(const QString& folder)
{
    // QTemporaryFile removes the probe when it goes out of scope, so a passing check leaves
    // nothing behind; the leading dot keeps it hidden meanwhile.
    QTemporaryFile probe(folder + u"/.memorybook-write-XXXXXX"_qs);
    return probe.open();
}

// The book's files and folders, by bare name; a hot journal belongs to the database.
QStringList bookEntries(const AppPaths& paths)
{
    QStringList names;
    // Only the last part of each path is kept, so the names can be joined to any folder, as
    // copyBookInto does with the source and the staging folder.
    for (const QString& path : {paths.database(), paths.database() + u"-journal"_qs, paths.musicFolder(),
                                paths.videoFolder(), paths.introduction(), paths.flagFile()})
        names << QFileInfo(path).fileName();
    return names;
}

Status copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::CannotRead, {.path = from, .reason = source.errorString()});
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::error(Status::Code::CannotWrite, {.path = to, .reason = target.errorString()});
    while (!source.atEnd()) {
        // At most 1 MiB (1 << 20 = 1,048,576 bytes) is read at a time, so a large video is never
        // held whole in memory.
        const QByteArray chunk = source.read(1 << 20);
        // An empty chunk is a failure only when the device reports an error.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return Status::error(Status::Code::CannotRead, {.path = from, .reason = source.errorString()});
        if (target.write(chunk) != chunk.size())
            return Status::error(Status::Code::CannotWrite, {.path = to, .reason = target.errorString()});
    }
    // On the disk before the rename makes the copy the book.
    if (!target.flush() || ::fsync(target.handle()) != 0)
        return Status::error(Status::Code::CannotWrite, {.path = to, .reason = target.errorString()});
    // Closing is checked on its own because an error can also surface while the file closes.
    target.close();
    if (target.error() != QFileDevice::NoError)
        return Status::error(Status::Code::CannotWrite, {.path = to, .reason = target.errorString()});
    return Status::ok();
}

// Copies a file or a folder with everything in it.
Status copyEntry(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (!info.isDir())
        return copyFile(from, to);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(to))
        return Status::error(Status::Code::CannotCreateFolder, {.path = to});
    const QDir folder(from);
    // Hidden entries are copied too; the first failure stops the copy and is returned.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (Status s = copyEntry(folder.filePath(name), to + QLatin1Char('/') + name); !s)
            return s;
    }
    return Status::ok();
}

} // namespace

// A null check falls back to canWriteInto; the cleaned path makes dirName work with a trailing
// slash, so "/usr/bin/" gives "bin".
Installation::Installation(const QString& programFolder, WriteCheck canWrite)
    : m_program(QDir::cleanPath(programFolder)), m_canWrite(canWrite ? std::move(canWrite) : WriteCheck(canWriteInto))
{
    const QDir program(m_program);
    // Program folder /usr/bin gives /usr/share/memorybook; a folder named bin without that sibling
    // counts as not installed.
    const QString share = QDir::cleanPath(m_program + u"/../share/memorybook"_qs);
    if (program.dirName() == u"bin" && QFileInfo(share).isDir())
        m_installedShare = share;
}

QString Installation::defaultUserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

Result<QString> Installation::bookFolder(const QString& userDataFolder) const
{
    // Only an uninstalled, writable program folder is used as is; otherwise the user folder is
    // made, and an empty path is refused.
    if (!isInstalled() && m_canWrite(m_program))
        return m_program;
    const QString folder = QDir::cleanPath(userDataFolder);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return Status::error(Status::Code::CannotCreateDataFolder, {.path = QDir::toNativeSeparators(folder)});
    if (!m_canWrite(folder))
        return Status::error(Status::Code::DataFolderReadOnly, {.path = QDir::toNativeSeparators(folder)});
    return folder;
}

std::optional<Installation::UnwritableBook> Installation::unwritableBook(const QString& userDataFolder) const
{
    // Something is returned only in the one case bookFolder skips: not installed, a book in the
    // program folder, and that folder not writable.
    if (isInstalled() || !holdsBook(m_program) || m_canWrite(m_program))
        return std::nullopt;
    const QString folder = QDir::cleanPath(userDataFolder);
    return UnwritableBook{m_program, folder, holdsBook(folder)};
}

bool holdsBook(const QString& folder)
{
    // Only the database as a regular file counts; media folders alone do not make a book.
    return QFileInfo(AppPaths(folder).database()).isFile();
}

Status copyBookInto(const AppPaths& from, const QString& target)
{
    const QString folder = QDir::cleanPath(target);
    // Refused before any copying, so an existing book is never touched.
    if (holdsBook(folder))
        return Status::error(Status::Code::BookAlreadyThere, {.path = QDir::toNativeSeparators(folder)});
    const QFileInfo info(folder);
    // Empty means missing, or a folder with no entries, hidden ones included.
    const bool empty =
        !info.exists() || (info.isDir() && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // Beside the target, or inside it when it holds other files: either way on its file system, for the rename.
    const QString parent = empty ? info.absolutePath() : folder;
    // For a missing target /home/u/data the staging folder is made in /home/u; for a target
    // holding files, inside the target itself.
    if (!QDir().mkpath(parent))
        return Status::error(Status::Code::CannotCreateDataFolder, {.path = QDir::toNativeSeparators(parent)});
    // The swap prefix lets settleFolderSwap remove a staging folder a killed process left;
    // otherwise QTemporaryDir removes it on return.
    QTemporaryDir staging(parent + QLatin1Char('/') + kSwapFolderPrefix + u"copy-XXXXXX"_qs);
    if (!staging.isValid())
        return Status::error(Status::Code::CannotCreateTempFolder, {.path = QDir::toNativeSeparators(parent)});
    QStringList names; // what the book has of its entries: a swap would remove the others from the target
    // Entries the source lacks, such as a journal that is not there, are skipped and not named to
    // the swap.
    for (const QString& name : bookEntries(from)) {
        const QString source = from.folder() + QLatin1Char('/') + name;
        if (!QFileInfo::exists(source))
            continue;
        if (Status s = copyEntry(source, staging.path() + QLatin1Char('/') + name); !s)
            return s;
        names << name;
    }
    // Owner-only before the copy appears under the target's name.
    makeBookPrivate(AppPaths(staging.path()));
    if (empty) {
        // An empty target is replaced by the whole copy in one rename.
        if (info.exists() && !QDir().rmdir(folder))
            return Status::error(Status::Code::CannotRename, {.path = staging.path(), .other = folder});
        if (!QDir().rename(staging.path(), folder))
            return Status::error(Status::Code::CannotRename, {.path = staging.path(), .other = folder});
        // The staging folder is now the target, so QTemporaryDir must not remove it on return.
        staging.setAutoRemove(false);
        // Syncing the parent makes the removal and the rename durable.
        syncFolder(parent);
        return Status::ok();
    }
    // No verify and no step are given; the staging folder lies inside the target, as
    // swapIntoFolder needs.
    return swapIntoFolder({folder, staging.path(), names, {}, {}});
}

QString sampleBookFolder(const QString& sharedFolder)
{
    // "/usr/share/memorybook/" gives "/usr/share/memorybook/sample".
    return QDir::cleanPath(sharedFolder) + u"/sample"_qs;
}

} // namespace mb
