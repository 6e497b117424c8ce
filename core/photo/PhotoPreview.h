#pragma once

#include "core/storage/PreviewStore.h"

#include <QImage>
#include <QIODevice>
#include <QSize>
#include <QString>

#include <optional>

namespace mb {

class PhotoReader;

// Previews are made at twice the size a photo is shown at in a record view's photo box, so that they stay sharp on
// a screen with twice the pixels.
inline constexpr qreal kPreviewScale = 2.0;
// A photo larger than this keeps, beside its preview, a copy scaled to fit it (StoredPreview::screenCopy), for what
// shows it larger than a record view does: the web book's large photos are at most this wide. Decoding a camera
// photo costs its whole entropy-coded data at any scale (some 0.1 s for 10 MB); the copy costs a few milliseconds.
inline constexpr QSize kScreenCopyBound{1200, 2400};
// The copy is a JPEG of this quality with optimised tables, as the web book writes its large photos: a site made
// at that size takes the copy as it is.
inline constexpr int kScreenCopyQuality = 82;
// A photo at most this long whose picture fits its preview size decodes about as fast as a preview would: it is
// shown from its own bytes and gets no preview.
inline constexpr qint64 kSmallPhotoBytes = 256 * 1024;

// The pixel size a photo of this natural size is shown at in a photo box (the photo fitting rule), times scale.
QSize shownPixelSize(QSize natural, qreal scale);

// Whether a photo of this natural size and length is worth a preview; a smaller one is decoded as it is.
bool needsPreview(QSize natural, qint64 photoBytes);

// A preview made from a decoded photo, with the picture itself for showing at once.
struct MadePreview {
    StoredPreview stored;
    QImage picture; // decoded at the preview size
};

// Decodes the photo the reader is on to its preview size and encodes it, with its screen copy when the photo is
// larger than kScreenCopyBound (decoded once, at the copy's size). Nothing when the photo needs no preview (see
// needsPreview) or cannot be shown (damaged, refused as too large, not a picture).
std::optional<MadePreview> makePreview(PhotoReader& reader, qint64 photoBytes);

// The same from a picture file, read as the decoder needs it.
std::optional<MadePreview> makePreviewOfFile(const QString& path);

// Decodes a stored preview no larger than bound (aspect kept); a null image when it is damaged.
QImage readPreview(const StoredPreview& preview, QSize bound);

} // namespace mb
