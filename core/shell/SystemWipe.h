#pragma once

#include "core/storage/AppPaths.h"

#include <QList>
#include <QString>
#include <QStringList>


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

// What is left of a book whose wipe did not finish, the flag file aside.
QStringList bookRemains(const AppPaths& paths);

} // namespace mb
