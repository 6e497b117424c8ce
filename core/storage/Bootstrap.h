#pragma once

#include "core/storage/AppPaths.h"
#include "core/storage/Status.h"

#include <QByteArrayView>

namespace mb {

// Values of the flag in system.dat.
inline constexpr qint16 kFlagBookToMake = 0; // also a missing or short file
inline constexpr qint16 kFlagBookMade = 1;
// An initialisation could not remove every file of the book: what is left must not be taken for a book. Any other
// value that is not 0 means the book is made; this one is never written for a book.
inline constexpr qint16 kFlagWipeIncomplete = -2;

// Reads the flag file and, when the book has not been made yet, makes the database and the media folders.
// A failure names the path and the reason; the caller ends the start-up. An unfinished initialisation is a
// failure: the caller settles it first (see finishInitialisation).
Status bootstrapStorage(const AppPaths& paths, const QString& password);
// The same with the password's UTF-8 bytes (a BookSession's key).
Status bootstrapBook(const AppPaths& paths, QByteArrayView key);

// The 16-bit little-endian flag at offset 0 of system.dat; a missing or short file reads 0.
qint16 readDatabaseFlag(const QString& flagFile);
// Writes the flag, making the file when it is missing.
Status writeDatabaseFlag(const QString& flagFile, qint16 value);

} // namespace mb
