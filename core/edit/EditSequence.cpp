#include "core/edit/EditSequence.h"

#include "core/photo/PhotoPreview.h"
#include "core/storage/Recordset.h"
#include "core/storage/Schema.h"

#include <future>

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
    // The one decode of the new photo in a confirm: its preview, stored with it, is what the views then show. It is
    // made on another core while the photo is streamed into the book, and waited for before the save commits.
    if (result.photo.outcome == PhotoWrite::Outcome::Written) {
        std::shared_future<std::optional<StoredPreview>> made =
            std::async(std::launch::async, [photoPath]() -> std::optional<StoredPreview> {
                if (std::optional<MadePreview> m = makePreviewOfFile(photoPath))
                    return std::move(m->stored);
                return std::nullopt;
            }).share();
        rs.setPhotoPreview([made] { return made.get(); });
        result.saved = rs.update();
        // Nothing of the decode outlives the confirm, whether or not the save got as far as the preview.
        made.wait();
        rs.setPhotoPreview(nullptr);
        return result;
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
