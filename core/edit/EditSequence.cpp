#include "core/edit/EditSequence.h"

#include "core/photo/PhotoPreview.h"
#include "core/storage/Recordset.h"
#include "core/storage/Schema.h"

namespace mb {

void startNewRecord(Recordset& rs)
{
    (void)rs.moveLast();
    (void)rs.addNew();
}

Status checkPendingRecord(Recordset& rs, bool returnFromEnd)
{
    if (returnFromEnd && rs.eof())
        (void)rs.movePrevious();
    return rs.validate();
}

RecordSave savePendingRecord(Recordset& rs, const QString& photoPath)
{
    RecordSave result;
    result.photo = WritePhotoField(rs.field(schema::kPhotoColumn), photoPath);
    // The one decode of the new photo in a confirm: its preview, stored with it, is what the views then show.
    if (result.photo.outcome == PhotoWrite::Outcome::Written) {
        if (const std::optional<MadePreview> made = makePreviewOfFile(photoPath))
            rs.setPhotoPreview(made->stored);
    }
    result.saved = rs.update();
    return result;
}

void deleteCurrentRecord(Recordset& rs)
{
    (void)rs.deleteCurrent();
    (void)rs.movePrevious();
    if (rs.bof())
        (void)rs.moveNext();
}

} // namespace mb
