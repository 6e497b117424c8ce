#pragma once

#include <QBuffer>
#include <QImage>

// A JPEG of the given pixel size in one colour.
inline QByteArray makeJpeg(int width, int height, QColor colour = QColor(200, 80, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}
