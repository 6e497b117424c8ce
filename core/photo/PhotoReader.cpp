#include "core/photo/PhotoReader.h"

namespace mb {

PhotoReader::PhotoReader(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return;
    m_buffer.setData(bytes);
    if (m_buffer.open(QIODevice::ReadOnly))
        start(&m_buffer);
}

PhotoReader::PhotoReader(QIODevice* device)
{
    if (device && device->isReadable() && !device->isSequential() && device->size() > 0 &&
        device->size() <= kMaxBytes)
        start(device);
}

void PhotoReader::start(QIODevice* device)
{
    m_reader.setDevice(device);
    m_reader.setDecideFormatFromContent(true);
    m_reader.setAutoTransform(true);

    const QSize stored = m_reader.size();
    if (stored.isEmpty())
        return;
    if (qint64(stored.width()) * stored.height() > kMaxPixels)
        return;
    m_stored = stored;
    m_transposed = m_reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    m_natural = m_transposed ? stored.transposed() : stored;
}

QImage PhotoReader::read(QSize bound)
{
    if (!canShow())
        return {};
    QSize shown = m_natural;
    if (bound.isValid() && !bound.isEmpty() && (shown.width() > bound.width() || shown.height() > bound.height()))
        shown = shown.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (shown != m_natural) {
        // The reader scales before it turns the picture, so the size is given as stored.
        m_reader.setScaledSize(m_transposed ? shown.transposed() : shown);
    }
    QImage image = m_reader.read();
    if (image.isNull())
        m_natural = QSize();
    return image;
}

} // namespace mb
