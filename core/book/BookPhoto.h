#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>

class QIODevice;
class QPainter;

namespace mb::bookphoto {

// Print resolution above which a photo gains nothing on paper but bytes in the file.
inline constexpr double kMaxDpi = 300.0;

// Where a picture of the natural size goes inside the frame: scaled by one factor until it touches two sides of
// the frame, centred across and at the top. Empty when the picture has no size.
QRectF fitInFrame(QSizeF natural, const QRectF& frame);

// The most pixels worth decoding for a picture printed over printedSize device units on a device of deviceDpi:
// maxDpi pixels per printed inch, rounded up.
QSize decodeBound(QSizeF printedSize, double deviceDpi, double maxDpi = kMaxDpi);

// Decodes the photo on the device upright, at no more than print size, and draws it fitted into the frame. The
// screen copy the book keeps beside a large photo is decoded instead when it has the pixels the print needs.
// Returns where it went; an empty rectangle when the device holds no picture that can be shown.
QRectF draw(QPainter& painter, double deviceDpi, QIODevice* photo, const QRectF& frame,
            const QByteArray& screenCopy = {});

} // namespace mb::bookphoto
