#pragma once

#include "core/common/ServiceInterfaces.h"
#include "core/shell/SystemWipe.h"
#include "core/storage/AppPaths.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace mb {

// What the initialise command ends with.
struct InitialiseOutcome {
    bool confirmed = false; // the user answered Yes
    QList<WipeStep> steps; // empty when not confirmed
    QStringList leftBehind; // what could not be removed
};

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
