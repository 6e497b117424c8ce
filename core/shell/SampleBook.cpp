/*
 * Copies a sample folder tree into another folder after checking that the sample's database and
 * flag file are present. It walks every file and sub-folder, recreating each folder and copying
 * each file, and returns at the first failure with a status naming that path.
 */
#include "core/shell/SampleBook.h"

#include "core/storage/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace mb {

Status copySampleBook(const QString& sampleFolder, const QString& into)
{
    const AppPaths sample(sampleFolder);
    for (const QString& needed : {sample.database(), sample.flagFile()}) {
        if (!QFileInfo(needed).isFile())
            return Status::error(Status::Code::SampleIncomplete, {.path = QDir::toNativeSeparators(needed)});
    }
    const QDir from(sample.folder());
    QDirIterator it(sample.folder(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // Using the path relative to the sample keeps the tree's shape under the target.
        const QString target = into + u'/' + from.relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            if (!QDir().mkpath(target))
                return Status::error(Status::Code::CannotCreateSampleFolder, {.path = QDir::toNativeSeparators(target)});
            continue;
        }
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so a file already at the target fails the copy. A parent
        // folder the mkpath above could not make fails here too.
        if (!QFile::copy(entry.filePath(), target))
            return Status::error(Status::Code::CannotCopySample, {.path = QDir::toNativeSeparators(entry.filePath())});
        // Installed files may be read-only; the copy is the window's to use.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    return Status::ok();
}

} // namespace mb
