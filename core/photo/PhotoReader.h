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

    explicit PhotoReader(const QByteArray& bytes);
    // Reads from an open, random-access device, which must outlive the reader.
    explicit PhotoReader(QIODevice* device);
    PhotoReader(const PhotoReader&) = delete;
    PhotoReader& operator=(const PhotoReader&) = delete;

    // Width and height in pixels as the photo is shown (turned by its EXIF orientation); an empty size when the
    // bytes are no picture that can be shown.
    QSize naturalSize() const { return m_natural; }
    bool canShow() const { return !m_natural.isEmpty(); }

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
};

} // namespace mb
