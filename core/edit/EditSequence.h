#pragma once

#include "core/edit/PhotoField.h"
#include "core/storage/Status.h"

#include <QString>

namespace mb {

class Recordset;

// The record set's side of the edit cycle; the window's edit commands switch menus and fields around these steps
// and tell the user what the outcomes mean.

// Starts a new, empty row after the last one.
void startNewRecord(Recordset& rs);

// Before a confirm: a record set moved past its last row returns to it (people views), and the pending row is
// checked against the column rules. A refused row is not saved and the edit stays open.
Status checkPendingRecord(Recordset& rs, bool returnFromEnd);

struct RecordSave {
    PhotoWrite photo;
    Status saved;
};

// Writes the chosen photo file (if any) into the photo column and stores the row.
RecordSave savePendingRecord(Recordset& rs, const QString& photoPath);

// Deletes the current row and shows its neighbour: the one before it, or the first row when it was the first.
void deleteCurrentRecord(Recordset& rs);

} // namespace mb
