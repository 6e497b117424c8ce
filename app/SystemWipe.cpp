#include "app/SystemWipe.h"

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

WipeStep databaseStep(const QString& path)
{
    WipeStep step{WipeStep::Action::DeleteFile, path, {}, {}};
    deleteFile(path, step);
    // A journal left by a crash would otherwise be replayed into the next, new database and damage it.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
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

QString initialiseQuestionText() { return QStringLiteral("删除后文件将全部丢失，你确认吗？"); }
QString initialiseQuestionTitle() { return QStringLiteral("警告"); }
QString initialiseDoneText() { return QStringLiteral("请重新启动本系统"); }
QString initialiseDoneTitle() { return QStringLiteral("提示"); }

InitialiseOutcome initialiseSystem(Prompt& prompt, const AppPaths& paths,
                                   const std::function<void()>& closeConnections,
                                   const std::function<void()>& endProgram)
{
    InitialiseOutcome outcome;
    // No is the default button: Enter alone must not wipe the book.
    const Prompt::Answer answer = prompt.question(initialiseQuestionText(), initialiseQuestionTitle(),
                                                  Prompt::Icon::None, Prompt::Answer::No);
    if (answer != Prompt::Answer::Yes)
        return outcome;

    outcome.confirmed = true;
    if (closeConnections)
        closeConnections();
    outcome.steps = wipeStorage(paths);
    prompt.message(initialiseDoneText(), initialiseDoneTitle(), Prompt::Icon::Information);
    if (endProgram)
        endProgram();
    return outcome;
}

} // namespace mb
