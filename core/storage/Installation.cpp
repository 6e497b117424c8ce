#include "core/storage/Installation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace mb {

namespace {

// Asks the file system itself: permission bits do not tell about read-only mounts, ACLs or the root user.
bool canWriteInto(const QString& folder)
{
    QTemporaryFile probe(folder + u"/.memorybook-write-XXXXXX"_qs);
    return probe.open();
}

} // namespace

Installation::Installation(const QString& programFolder) : m_program(QDir::cleanPath(programFolder))
{
    const QDir program(m_program);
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
    if (!isInstalled() && canWriteInto(m_program))
        return m_program;
    const QString folder = QDir::cleanPath(userDataFolder);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return Status::error(Status::Code::CannotCreateDataFolder, {.path = QDir::toNativeSeparators(folder)});
    if (!canWriteInto(folder))
        return Status::error(Status::Code::DataFolderReadOnly, {.path = QDir::toNativeSeparators(folder)});
    return folder;
}

QString sampleBookFolder(const QString& sharedFolder)
{
    return QDir::cleanPath(sharedFolder) + u"/sample"_qs;
}

} // namespace mb
