/*
 * Sizes up a photo before it is decoded. Bytes over kMaxBytes, a JPEG whose coefficients would
 * need more than kMaxDecodeBytes, or more than kMaxPixels pixels all mark it too large. Otherwise
 * start() records the stored size and the natural size after orientation. read() decodes it scaled
 * to a bound, and Qt's reader is given that size as stored.
 */
#include "core/photo/PhotoReader.h"

#include <QtEndian>

namespace mb {

// Estimates the memory a decoder holds for every DCT coefficient of a JPEG that is not decoded row
// by row. Each component is counted as 8×8 blocks of 2-byte values. It is 0 for anything else or
// for malformed data, and the device's position is restored.
qint64 jpegCoefficientBytes(QIODevice* device)
{
    const qint64 start = device->pos();
    qint64 cost = 0;
    auto readBytes = [device](qint64 at, int n) {
        return device->seek(at) ? device->read(n) : QByteArray();
    };
    if (readBytes(0, 2) == QByteArray("\xff\xd8", 2)) {
        qint64 at = 2;
        // Segments up to the frame header; a hostile file could hold thousands, a photo a handful.
        for (int segment = 0; segment < 4096; ++segment) {
            const QByteArray head = readBytes(at, 4);
            if (head.size() < 4 || quint8(head[0]) != 0xff)
                break;
            const quint8 marker = quint8(head[1]);
            // A fill 0xff before a marker: move one byte and read the marker again.
            if (marker == 0xff) { // fill byte
                ++at;
                continue;
            }
            if (marker == 0xd9 || marker == 0xda) // end of image, start of scan: no frame header before
                break;
            // The length counts its own two bytes but not the marker, hence at += 2 + length
            // below.
            const int length = qFromBigEndian<quint16>(head.constData() + 2);
            // SOF0–SOF15, without DHT (c4), JPG (c8) and DAC (cc), which share that range.
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame) {
                // Baseline and extended sequential frames (SOF0, SOF1, SOF9) decode row by row.
                if (marker == 0xc0 || marker == 0xc1 || marker == 0xc9)
                    break;
                // Frame header body: precision, height, width, component count, then three bytes
                // per component (id, sampling, table).
                const QByteArray body = readBytes(at + 4, length - 2);
                if (body.size() < 6 || length < 8)
                    break;
                const qint64 height = qFromBigEndian<quint16>(body.constData() + 1);
                const qint64 width = qFromBigEndian<quint16>(body.constData() + 3);
                const int components = quint8(body[5]);
                if (body.size() < 6 + 3 * components)
                    break;
                // The largest sampling factors set the full-size grid, and each component has
                // ceil(size × factor / max) samples.
                int hMax = 1;
                int vMax = 1;
                for (int c = 0; c < components; ++c) {
                    const quint8 sampling = quint8(body[6 + 3 * c + 1]);
                    hMax = qMax(hMax, sampling >> 4);
                    vMax = qMax(vMax, sampling & 0x0f);
                }
                for (int c = 0; c < components; ++c) {
                    const quint8 sampling = quint8(body[6 + 3 * c + 1]);
                    const qint64 w = (width * qMax(1, sampling >> 4) + hMax - 1) / hMax;
                    const qint64 h = (height * qMax(1, sampling & 0x0f) + vMax - 1) / vMax;
                    // For 4000×3000 at 4:2:0, Y is 500×375 blocks at 128 bytes each, 24,000,000.
                    // Each chroma is 250×188 blocks, 6,016,000, for 36,032,000 in all.
                    cost += ((w + 7) / 8) * ((h + 7) / 8) * 64 * 2;
                }
                // Only the first frame header is measured.
                break;
            }
            at += 2 + length;
        }
    }
    // The decoder later reads from where the caller left the device.
    device->seek(start);
    return cost;
}

PhotoReader::PhotoReader(const QByteArray& bytes)
{
    // Too-large bytes are flagged, while empty bytes are simply not started, so they are not
    // counted as too large.
    if (bytes.size() > kMaxBytes)
        m_tooLarge = true;
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return;
    m_buffer.setData(bytes);
    if (m_buffer.open(QIODevice::ReadOnly))
        start(&m_buffer);
}

PhotoReader::PhotoReader(QIODevice* device)
{
    if (device && device->size() > kMaxBytes)
        m_tooLarge = true;
    else if (device && device->isReadable() && !device->isSequential() && device->size() > 0)
        start(device);
}

void PhotoReader::start(QIODevice* device)
{
    // This check runs before the reader is given the device, so no decoding state exists yet.
    if (jpegCoefficientBytes(device) > kMaxDecodeBytes) {
        m_tooLarge = true;
        return;
    }
    m_reader.setDevice(device);
    m_reader.setDecideFormatFromContent(true);
    m_reader.setAutoTransform(true);

    // Reads only the header. An empty size leaves nothing recorded.
    const QSize stored = m_reader.size();
    if (stored.isEmpty())
        return;
    if (qint64(stored.width()) * stored.height() > kMaxPixels) {
        m_tooLarge = true;
        return;
    }
    m_stored = stored;
    // A quarter turn swaps width and height: stored 4000×3000 turned is natural 3000×4000.
    m_transposed = m_reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    m_natural = m_transposed ? stored.transposed() : stored;
}

QImage PhotoReader::read(QSize bound)
{
    if (!canShow())
        return {};
    QSize shown = m_natural;
    // An invalid or empty bound decodes at full size. Natural 3000×4000 within 1200×2400 is shown
    // at 1200×1600.
    if (bound.isValid() && !bound.isEmpty() && (shown.width() > bound.width() || shown.height() > bound.height()))
        shown = shown.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (shown != m_natural) {
        // The reader scales before it turns the picture, so the size is given as stored.
        m_reader.setScaledSize(m_transposed ? shown.transposed() : shown);
    }
    QImage image = m_reader.read();
    // A failed decode clears the natural size.
    if (image.isNull())
        m_natural = QSize();
    return image;
}

} // namespace mb
