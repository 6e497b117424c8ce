#pragma once

#include "core/storage/Status.h"

#include <QString>

// The program's own sentences of the edit cycle, the record views and the moves between records.
namespace mb::text {

// Asked before a view with a pending edit goes (its window, the program, or a command that rereads the book).
QString saveChangesQuestion();
// A confirm whose photo could not be stored: the row is saved, the old photo stays.
QString photoNotSaved(const Status& cause);
// A confirm the book refused: the edit stays open.
QString recordNotSaved(const Status& cause);
QString cannotOpenRecords(const Status& cause);
QString cannotRereadAllRecords(const Status& cause);
// The directory chose a person who has been deleted since it was read.
QString recordNoLongerThere();
QString directoryNotUpdated(const Status& cause);

} // namespace mb::text
