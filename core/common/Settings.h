#pragma once

#include <QString>

namespace mb {

// The program's settings. There is one: the password of the book, read from the environment at start.

// The password the book is encrypted with when none is set. Never logged or shown.
QString defaultDatabasePassword();

// The password set in the environment variable MEMORYBOOK_DB_PASSWORD, or the default when it is empty or absent.
// Removes the variable, so that no program started from this one (the manual's viewer, a media helper) inherits
// it, and wipes its value from the environment block the process started with, which anyone allowed to look at
// the process reads in /proc/PID/environ. Call it once, first thing at start, before any other thread exists, and
// hand the result to whatever opens the book.
QString takeDatabasePassword();

} // namespace mb
