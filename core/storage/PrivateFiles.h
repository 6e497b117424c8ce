#pragma once

#include "core/storage/AppPaths.h"

#include <QString>

namespace mb {

// The book holds the class's phone numbers, addresses and messages, and its default password is no secret: its
// files are for their owner's eyes only (0600, folders 0700), whatever the umask. What the user exports to share
// follows the umask.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Gives one file or folder the owner-only mode; a symbolic link and what it points to are left alone. False when
// the mode could not be set (another owner's file).
bool makePrivate(const QString& path);

// The data folder, the book and its journals, the flag file, the introduction and the voice and video folders with
// their files, as a start finds them (made by an earlier version, or copied in).
void makeBookPrivate(const AppPaths& paths);

} // namespace mb
