#pragma once

#include "core/common/ServiceInterfaces.h"
#include "core/storage/AppPaths.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace mb {

// One step of wiping the book's storage, and what became of it.
struct WipeStep {
    enum class Action {
        DeleteFile, // one file
        DeleteFilesIn, // every file directly in a folder; sub-folders are left alone
        RemoveFolder, // the folder itself, which works only when it is empty
    };
    Action action;
    QString path;
    QStringList removed; // what was deleted
    QStringList failed; // what was there but could not be deleted
};

// The paths wiped, in order: flag file, database, the files of the two media folders, the introduction, then the
// two media folders themselves. Every failure is noted and the wipe goes on.
QList<WipeStep> wipeStorage(const AppPaths& paths);

// What a wipe could not remove, in the order of the steps; empty when the book is gone. A media folder kept only
// by its sub-folders is not among them: the wipe leaves sub-folders alone on purpose, and the next start simply
// uses the folder again.
QStringList leftBehind(const QList<WipeStep>& steps);

// What the initialise command ends with.
struct InitialiseOutcome {
    bool confirmed = false; // the user answered Yes
    QList<WipeStep> steps; // empty when not confirmed
    QStringList leftBehind; // what could not be removed
};

// The question and the closing message of the initialise command.
QString initialiseQuestionText(); // "删除后文件将全部丢失，你确认吗？"
QString initialiseQuestionTitle(); // "警告"
QString initialiseDoneText(); // "请重新启动本系统"
QString initialiseDoneTitle(); // "提示"

// The error shown when a wipe left paths behind: names each of them.
QString initialiseIncompleteText(const QStringList& leftBehind);

// The initialise command. Asks first; unless the answer is Yes nothing happens. Otherwise closes every record
// view's connection to the database (so that the file can be deleted on every platform), wipes the storage
// whatever fails and ends the program. When everything went it tells the user to start again; when something
// could not be removed it names what is left, and marks the flag file so that the next start settles it
// (finishInitialisation) instead of taking the remains for a book.
InitialiseOutcome initialiseSystem(Prompt& prompt, const AppPaths& paths,
                                   const std::function<void()>& closeConnections,
                                   const std::function<void()>& endProgram);

// At start, before the storage bootstrap: settles an initialisation that could not remove everything. Asks
// whether to remove what is left (Yes: the wipe runs again and a new book is made) or to keep it (No: the
// bootstrap takes the remaining book as it would any book it finds). Returns false when the start must end: the
// remains still could not be removed (the user is told which) or the flag file cannot be written.
bool finishInitialisation(Prompt& prompt, const AppPaths& paths);

} // namespace mb
