#pragma once

#include "app/Services.h"
#include "storage/AppPaths.h"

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

// What the initialise command ends with.
struct InitialiseOutcome {
    bool confirmed = false; // the user answered Yes
    QList<WipeStep> steps; // empty when not confirmed
};

// The question and the closing message of the initialise command.
QString initialiseQuestionText(); // "删除后文件将全部丢失，你确认吗？"
QString initialiseQuestionTitle(); // "警告"
QString initialiseDoneText(); // "请重新启动本系统"
QString initialiseDoneTitle(); // "提示"

// The initialise command. Asks first; unless the answer is Yes nothing happens. Otherwise closes every record
// view's connection to the database (so that the file can be deleted on every platform), wipes the storage
// whatever fails, tells the user to start again and ends the program.
InitialiseOutcome initialiseSystem(Prompt& prompt, const AppPaths& paths,
                                   const std::function<void()>& closeConnections,
                                   const std::function<void()>& endProgram);

} // namespace mb
