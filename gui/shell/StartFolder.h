#pragma once

#include "core/common/ServiceInterfaces.h"
#include "core/storage/Installation.h"

#include <QString>

#include <optional>

namespace mb {

// The start's choice of the folder the book is kept in (see Installation::bookFolder). A book beside the program
// that this user cannot write is never passed by in silence: the start names both folders and offers to copy that
// book into the user's data folder (Yes), to open the user's data folder's book instead (No), or to end (Cancel).
// When the user's data folder holds a book already, nothing is copied over it: the start offers to open that one.
struct StartFolder {
    std::optional<QString> folder; // nothing: the program ends with `exitCode`
    int exitCode = 0;
};
StartFolder chooseBookFolder(const Installation& installation, Prompt& prompt,
                             const QString& userDataFolder = Installation::defaultUserDataFolder());

} // namespace mb
