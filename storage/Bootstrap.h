#pragma once

#include "storage/AppPaths.h"
#include "storage/Status.h"

namespace mb {

// Reads the flag file and, when the book has not been made yet, makes the database and the media folders.
// A failure names the path and the reason; the caller ends the start-up.
Status bootstrapStorage(const AppPaths& paths, const QString& password);

// The 16-bit little-endian flag at offset 0 of system.dat; a missing or short file reads 0.
qint16 readDatabaseFlag(const QString& flagFile);

} // namespace mb
