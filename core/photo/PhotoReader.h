#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

namespace mb {

// Reads a photo from the bytes of a photo column or a picked file. The natural size comes from the header alone
// (EXIF orientation applied); the picture is decoded straight to the size it is shown at, so a large photo costs
// little memory and time. Anything that cannot be shown safely reads as no photo.
class PhotoReader {
public:
    // Beyond these a photo is refused rather than decoded: a hostile header could otherwise claim a picture that
    // takes gigabytes or minutes. A 100-megapixel camera photo still fits.
    static constexpr qint64 kMaxBytes = 128LL * 1024 * 1024;
    static constexpr qint64 kMaxPixels = 120'000'000;
    // A progressive JPEG cannot be decoded scaled row by row: the decoder keeps every coefficient of the whole
    // picture (two bytes each, 64 per block of every colour component) until the last scan. Beyond this budget such
    // a photo is refused, however small its file: 10950 x 10950 pixels would take some 360 MB. A progressive 30-
    // megapixel photo with the usual colour subsampling still fits.
    static constexpr qint64 kMaxDecodeBytes = 96LL * 1024 * 1024;

    explicit PhotoReader(const QByteArray& bytes);
    // Reads from an open, random-access device, which must outlive the reader.
    explicit PhotoReader(QIODevice* device);
    PhotoReader(const PhotoReader&) = delete;
    PhotoReader& operator=(const PhotoReader&) = delete;

    // Width and height in pixels as the photo is shown (turned by its EXIF orientation); an empty size when the
    // bytes are no picture that can be shown.
    QSize naturalSize() const { return m_natural; }
    bool canShow() const { return !m_natural.isEmpty(); }
    // The bytes are a picture, refused because showing it would cost too much memory or time.
    bool tooLarge() const { return m_tooLarge; }

    // Decodes the picture scaled down to fit within bound (aspect kept, never enlarged), oriented.
    // A null image when the data is damaged or the picture was refused.
    QImage read(QSize bound);

private:
    void start(QIODevice* device);

    QBuffer m_buffer;
    QImageReader m_reader;
    QSize m_stored;  // as encoded, before the orientation is applied
    QSize m_natural; // as shown
    bool m_transposed = false;
    bool m_tooLarge = false;
};

// What decoding a JPEG costs beyond its rows, from its frame header: the coefficients a progressive (or
// otherwise multi-scan) JPEG holds for the whole picture; 0 for a baseline JPEG or for anything else. Reads the
// device from its start and puts its position back.
qint64 jpegCoefficientBytes(QIODevice* device);

} // namespace mb
