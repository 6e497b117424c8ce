#include "core/shell/SystemWipe.h"

#include "core/common/UiText.h"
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

namespace {

// What is left of a book whose wipe did not finish, the flag file aside.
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

QString listOf(const QStringList& paths)
{
    return paths.join(QLatin1Char('\n'));
}

} // namespace

QString initialiseIncompleteText(const QStringList& left)
{
    return QStringLiteral("初始化没有完成，下列文件或文件夹无法删除：\n%1\n\n"
                          "请关闭正在使用它们的程序或检查文件夹的权限；下次启动本系统时会询问如何处理它们。")
        .arg(listOf(left));
}

namespace {

// Marks the flag file for the next start and names what is left; a mark that cannot be written is named too.
void reportLeftBehind(Prompt& prompt, const AppPaths& paths, const QStringList& left)
{
    QString text = initialiseIncompleteText(left);
    if (const Status marked = writeDatabaseFlag(paths.flagFile(), kFlagWipeIncomplete); !marked)
        text += QStringLiteral("\n\n%1").arg(marked.message());
    prompt.message(text, ui::kTitleError, Prompt::Icon::Critical);
}

} // namespace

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
    outcome.leftBehind = leftBehind(outcome.steps);
    if (outcome.leftBehind.isEmpty())
        prompt.message(initialiseDoneText(), initialiseDoneTitle(), Prompt::Icon::Information);
    else
        reportLeftBehind(prompt, paths, outcome.leftBehind);
    // Half a book is no state to go on working in: the program ends either way.
    if (endProgram)
        endProgram();
    return outcome;
}

bool finishInitialisation(Prompt& prompt, const AppPaths& paths)
{
    if (readDatabaseFlag(paths.flagFile()) != kFlagWipeIncomplete)
        return true;
    const QStringList remains = bookRemains(paths);
    // Removed by hand since: the initialisation is complete and a new book is made.
    bool wipe = remains.isEmpty();
    if (!wipe) {
        const QString question =
            QStringLiteral("上次的初始化没有完成，下列文件还在：\n%1\n\n"
                           "选“是”删除它们，建立新的同学录；选“否”保留它们并继续使用。")
                .arg(listOf(remains));
        // No is the default: nothing is deleted without a fresh Yes.
        wipe = prompt.question(question, initialiseQuestionTitle(), Prompt::Icon::Warning, Prompt::Answer::No) ==
               Prompt::Answer::Yes;
    }
    if (!wipe) {
        // The book left behind is then checked and taken like any book the bootstrap finds.
        if (Status s = writeDatabaseFlag(paths.flagFile(), kFlagBookToMake); !s) {
            prompt.message(s.message(), ui::kTitleError, Prompt::Icon::Critical);
            return false;
        }
        return true;
    }
    const QStringList left = leftBehind(wipeStorage(paths));
    if (!left.isEmpty()) {
        reportLeftBehind(prompt, paths, left);
        return false;
    }
    return true;
}

} // namespace mb
