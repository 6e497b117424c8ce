/*
 * Decides whether a photo gets a stored preview, from its byte length and from the size it is
 * shown at in a record view's photo box at twice the pixels, then makes one. The photo is decoded
 * once, either at the screen-copy bound or straight at the preview size. When it is the copy, the
 * preview is scaled down from it. The preview is encoded as JPEG, or as PNG when it has
 * transparency, and readPreview decodes those stored bytes again through a PhotoReader.
 */
#include "core/photo/PhotoPreview.h"

#include "core/common/Twips.h"
#include "core/photo/PhotoFit.h"
#include "core/photo/PhotoReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cmath>

namespace mb {

namespace {

// A preview is looked at, not printed: this keeps it small without visible loss at its size.
constexpr int kPreviewQuality = 88;

// Never enlarges, and keeps the aspect ratio: 4000×3000 within 1200×2400 gives 1200×900. Each side
// is at least one pixel.
QSize fitWithin(QSize natural, QSize bound)
{
    if (natural.width() <= bound.width() && natural.height() <= bound.height())
        return natural;
    return natural.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// An empty result means the writer failed, and callers treat it as no preview.
QByteArray encode(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency: a photo with some keeps it in a PNG.
    const bool alpha = picture.hasAlphaChannel();
    QImageWriter writer(&buffer, alpha ? "png" : "jpeg");
    if (!alpha) {
        writer.setQuality(quality);
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(picture))
        return {};
    return bytes;
}

} // namespace

// Only the fitted size is used, so the frame is given as 0×0; rounding up keeps a fraction of a
// pixel from being lost.
QSize shownPixelSize(QSize natural, qreal scale)
{
    const PhotoFit f = fitPhoto(pixelsToTwips(natural.width()), pixelsToTwips(natural.height()), 0, 0);
    return {int(std::ceil(double(f.width) / kTwipsPerPixel * scale)),
            int(std::ceil(double(f.height) / kTwipsPerPixel * scale))};
}

// Any photo longer than kSmallPhotoBytes gets a preview, as does one that is larger than its
// doubled shown size on either side.
bool needsPreview(QSize natural, qint64 photoBytes)
{
    if (natural.isEmpty())
        return false;
    const QSize bound = shownPixelSize(natural, kPreviewScale);
    return photoBytes > kSmallPhotoBytes || natural.width() > bound.width() || natural.height() > bound.height();
}

std::optional<MadePreview> makePreview(PhotoReader& reader, qint64 photoBytes)
{
    if (!reader.canShow() || !needsPreview(reader.naturalSize(), photoBytes))
        return std::nullopt;
    const QSize natural = reader.naturalSize();
    // Derived from the natural size with the aspect kept, so it never exceeds the photo.
    const QSize previewSize = fitWithin(natural, shownPixelSize(natural, kPreviewScale));
    MadePreview made;
    made.stored.photoSize = photoBytes;
    made.stored.natural = natural;
    QImage picture;
    // True only when the photo exceeds kScreenCopyBound on some side.
    if (fitWithin(natural, kScreenCopyBound) != natural) {
        const QImage copy = reader.read(kScreenCopyBound);
        if (copy.isNull())
            return std::nullopt;
        // A copy with transparency would be a large PNG: what uses copies flattens photos anyway, and reads such
        // a photo itself.
        if (!copy.hasAlphaChannel()) {
            made.stored.screenCopy = encode(copy, kScreenCopyQuality);
            if (made.stored.screenCopy.isEmpty())
                return std::nullopt;
        }
        // Ignoring the aspect is harmless here, because previewSize already has the photo's
        // aspect.
        picture = copy.scaled(previewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // A photo within the copy bound is decoded straight at the preview size, with no copy
        // kept.
        picture = reader.read(previewSize);
    }
    if (picture.isNull())
        return std::nullopt;
    made.stored.picture = encode(picture, kPreviewQuality);
    if (made.stored.picture.isEmpty())
        return std::nullopt;
    made.picture = std::move(picture);
    return made;
}

std::optional<MadePreview> makePreviewOfFile(const QString& path)
{
    QFile file(path);
    // PhotoReader needs a readable, seekable device, and the file's size is the photo's length.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    PhotoReader reader(&file);
    return makePreview(reader, file.size());
}

QImage readPreview(const StoredPreview& preview, QSize bound)
{
    PhotoReader reader(preview.picture);
    return reader.read(bound);
}

} // namespace mb
