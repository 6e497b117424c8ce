/*
 * Places and draws the photos of the printed book. fitInFrame scales a picture's natural size into
 * a frame. decodeBound turns a printed size into a pixel limit. draw chains the two: it reads the
 * photo through PhotoReader at that limit and decodes the smaller screen copy instead when it is
 * large enough.
 */
#include "core/book/BookPhoto.h"

#include "core/photo/PhotoReader.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace mb::bookphoto {

QRectF fitInFrame(QSizeF natural, const QRectF& frame)
{
    if (natural.isEmpty() || frame.isEmpty())
        return {};
    const QSizeF shown = natural.scaled(frame.size(), Qt::KeepAspectRatio);
    // For example, a 300 by 400 picture in a 200 by 200 frame becomes 150 by 200, moved 25 across,
    // with the top edge kept.
    return {frame.left() + (frame.width() - shown.width()) / 2, frame.top(), shown.width(), shown.height()};
}

QSize decodeBound(QSizeF printedSize, double deviceDpi, double maxDpi)
{
    if (printedSize.isEmpty() || deviceDpi <= 0)
        return {};
    const double perUnit = maxDpi / deviceDpi;
    // The tiny subtraction keeps 150.0000001 from rounding up to 151; 600 by 800 units at 1200 dpi
    // with maxDpi 300 gives 150 by 200 pixels.
    return {qMax(1, int(std::ceil(printedSize.width() * perUnit - 1e-6))),
            qMax(1, int(std::ceil(printedSize.height() * perUnit - 1e-6)))};
}

QRectF draw(QPainter& painter, double deviceDpi, QIODevice* photo, const QRectF& frame, const QByteArray& screenCopy)
{
    if (!photo)
        return {};
    (void)photo->seek(0);
    PhotoReader reader(photo);
    const QRectF target = fitInFrame(QSizeF(reader.naturalSize()), frame);
    if (target.isEmpty())
        return {};
    const QSize bound = decodeBound(target.size(), deviceDpi);
    QImage image;
    if (!screenCopy.isEmpty()) {
        // A pixel short from rounding is no loss; more is left to the photo itself.
        PhotoReader copy(screenCopy);
        const QSize has = copy.naturalSize();
        if (!has.isEmpty() && has.width() + 1 >= bound.width() && has.height() + 1 >= bound.height())
            image = copy.read(bound);
    }
    if (image.isNull())
        image = reader.read(bound);
    if (image.isNull())
        return {};
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
    return target;
}

} // namespace mb::bookphoto
