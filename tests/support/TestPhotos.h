#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

// Pictures made on the spot, so that every size and orientation in the tests is known exactly.
namespace testphotos {

// A picture whose left third is blue and the rest red: after a quarter turn the blue part moves to the top.
inline QImage marked(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 0, 0));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 3, size.height()), QColor(0, 0, 220));
    return image;
}

inline QByteArray encode(const QImage& image, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray jpeg(QSize size, int quality = 90)
{
    return encode(marked(size), "JPEG", quality);
}

// A progressive JPEG: its scans refine the whole picture in turn.
inline QByteArray progressiveJpeg(QSize size, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(true);
    writer.write(marked(size));
    return bytes;
}

// An APP1 segment holding a big-endian TIFF directory with one entry, the orientation tag 0x0112.
inline QByteArray exifOrientationSegment(quint16 orientation)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // "MM", 42, first directory at offset 8
                                          "0001"             // one entry
                                          "01120003"
                                          "00000001"); // orientation, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    return QByteArray::fromHex("ffe1") + char(length >> 8) + char(length & 0xff) + payload;
}

// The JPEG with an EXIF orientation inserted right after its start-of-image marker.
inline QByteArray withOrientation(const QByteArray& jpegBytes, quint16 orientation)
{
    return jpegBytes.left(2) + exifOrientationSegment(orientation) + jpegBytes.mid(2);
}

// Patches the frame header of a JPEG so that it claims another size; the picture data stays as it was.
inline QByteArray claimingSize(QByteArray jpegBytes, int width, int height)
{
    qsizetype sof = jpegBytes.indexOf(QByteArray::fromHex("ffc0"));
    if (sof < 0)
        sof = jpegBytes.indexOf(QByteArray::fromHex("ffc2")); // progressive
    if (sof < 0)
        return {};
    jpegBytes[sof + 5] = char((height >> 8) & 0xff);
    jpegBytes[sof + 6] = char(height & 0xff);
    jpegBytes[sof + 7] = char((width >> 8) & 0xff);
    jpegBytes[sof + 8] = char(width & 0xff);
    return jpegBytes;
}

// A photo whose whole picture is one colour, so that a preview shows whose photo it is.
inline QByteArray coloured(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encode(image, "JPEG");
}

// Colours equal but for what JPEG and scaling change.
inline bool nearColour(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace testphotos
