#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/exchange/BookKey.h"
#include "core/storage/AppPaths.h"

#include <QString>

#include <functional>
#include <optional>

namespace mb {

// Start-up, before the main window: the password the book opens with. A book that opens with `initial` (the
// environment's or the default) is opened without a question, as is a book not made yet. A book whose key is
// another asks for the password up to `tries` times; a cancel or the last wrong try tells the user and gives
// nothing: the program ends. The question offers a restore from a backup instead, for a forgotten password (see
// restoreAtStart); a restore gives the backup's password. A damaged book is reported with the way back (restore
// from a backup) and the start goes on with `initial`, so that the restore command can be reached.
std::optional<QString> startupPassword(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                       FileDialogs& dialogs, Prompt& prompt, int tries = 3);

// Replaces the book with a backup before any session has it: chooses the file, opens it with `initial` or else
// asks for the password it was made with, shows what it holds and asks to go on, then restores it. Gives the
// password the restored book opens with; nothing when a step was cancelled or failed (a failure is reported and
// leaves the book as it was).
std::optional<QString> restoreAtStart(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                      FileDialogs& dialogs, Prompt& prompt);

// The command that sets the password: asks for the current password, then the new one twice; refuses a wrong
// current password, an empty new one and two that differ; a cancel at any step changes nothing and says nothing.
// Before the change it calls `releaseConnections`, which must close every connection to the book besides the
// session's (the views' record sets, the directory, the workers) and answers false when it cannot (an edit the
// user keeps); the session then holds the new key. Gives the new password when the book has it.
std::optional<QString> changePasswordCommand(Prompt& prompt, PasswordEntry& entry, BookSession& session,
                                             const std::function<bool()>& releaseConnections);

} // namespace mb
