#include "core/shell/SystemWipe.h"

#include "core/storage/Bootstrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mb {

namespace {

bool existsOrIsLink(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

void deleteFile(const QString& path, WipeStep& step)
{
    const QFileInfo info(path);
    if (!existsOrIsLink(info))
        return;
    if (info.isDir() && !info.isSymLink()) {
        step.failed << path; // a folder by that name is not ours to delete
        return;
    }
    if (QFile::remove(path))
        step.removed << path;
    else
        step.failed << path;
}

WipeStep fileStep(const QString& path)
{
    WipeStep step{WipeStep::Action::DeleteFile, path, {}, {}};
    deleteFile(path, step);
    return step;
}

// A journal left by a crash would otherwise be replayed into the next, new database and damage it.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

WipeStep databaseStep(const QString& path)
{
    WipeStep step{WipeStep::Action::DeleteFile, path, {}, {}};
    deleteFile(path, step);
    for (const char* suffix : kJournalSuffixes)
        deleteFile(path + QLatin1String(suffix), step);
    return step;
}

WipeStep filesInStep(const QString& folder)
{
    WipeStep step{WipeStep::Action::DeleteFilesIn, folder, {}, {}};
    const QDir dir(folder);
    if (!dir.exists())
        return step;
    // Every file, hidden ones and dangling links included, but never a sub-folder or what it holds. A link to a
    // folder counts as a folder and is left alone.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            continue;
        if (QFile::remove(entry.filePath()))
            step.removed << entry.filePath();
        else
            step.failed << entry.filePath();
    }
    return step;
}

WipeStep folderStep(const QString& folder)
{
    WipeStep step{WipeStep::Action::RemoveFolder, folder, {}, {}};
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink()) {
        if (existsOrIsLink(info))
            step.failed << folder;
        return step;
    }
    if (QDir().rmdir(folder))
        step.removed << folder;
    else
        step.failed << folder;
    return step;
}

} // namespace

QList<WipeStep> wipeStorage(const AppPaths& paths)
{
    QList<WipeStep> steps;
    steps << fileStep(paths.flagFile());
    steps << databaseStep(paths.database());
    steps << filesInStep(paths.musicFolder());
    steps << filesInStep(paths.videoFolder());
    steps << fileStep(paths.introduction());
    steps << folderStep(paths.musicFolder());
    steps << folderStep(paths.videoFolder());
    return steps;
}

QStringList leftBehind(const QList<WipeStep>& steps)
{
    QStringList left;
    for (const WipeStep& step : steps) {
        for (const QString& path : step.failed) {
            // A folder that stays is explained by what it holds: a file already named here, or sub-folders.
            const QFileInfo info(path);
            if (step.action == WipeStep::Action::RemoveFolder && info.isDir() && !info.isSymLink())
                continue;
            left << path;
        }
    }
    return left;
}

QStringList bookRemains(const AppPaths& paths)
{
    QStringList remains;
    auto add = [&remains](const QString& path) {
        if (existsOrIsLink(QFileInfo(path)))
            remains << path;
    };
    add(paths.database());
    for (const char* suffix : kJournalSuffixes)
        add(paths.database() + QLatin1String(suffix));
    for (const QString& folder : {paths.musicFolder(), paths.videoFolder()}) {
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink()) {
            add(folder);
            continue;
        }
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (!entry.isDir())
                remains << entry.filePath();
        }
    }
    add(paths.introduction());
    return remains;
}

} // namespace mb
