#pragma once

#include "core/storage/Status.h"

#include <QString>

namespace mb {

// Copies the sample book's folder (its book, flag, introduction and media folders) into an empty folder, where it
// can be opened without ever changing the copy the program ships. A sample without its book or flag is refused.
Status copySampleBook(const QString& sampleFolder, const QString& into);

} // namespace mb
