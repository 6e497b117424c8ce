#pragma once

#include <QString>

namespace mb {

// The program's settings. There is one: the password of the book, read from the environment at start.

// The password the book is encrypted with when none is set. Never logged or shown.
QString defaultDatabasePassword();

// The password set in the environment variable MEMORYBOOK_DB_PASSWORD, or the default when it is empty or absent.
// Removes the variable, so that no program started from this one (the manual's viewer, a media helper) inherits
// it: call it once, first thing at start, and hand the result to whatever opens the book.
QString takeDatabasePassword();

} // namespace mb
