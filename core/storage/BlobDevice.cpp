/*
 * Reads a stored blob on demand at the device's current position, never past the size taken once
 * when the device is made.
 */
#include "core/storage/BlobDevice.h"

namespace mb {

BlobDevice::BlobDevice(BlobHandle blob) : m_blob(std::move(blob)), m_size(m_blob.size())
{
    // The device opens itself, so a decoder can read from it as soon as it is built.
    QIODevice::open(QIODevice::ReadOnly);
}

qint64 BlobDevice::readData(char* data, qint64 maxSize)
{
    // At the end, pos() equals m_size, so length is 0 and the read reports no more data.
    const qint64 length = qMin(maxSize, m_size - pos());
    if (length <= 0)
        return 0;
    if (Status s = m_blob.read(data, int(length), pos()); !s) {
        setErrorString(s.toString());
        return -1;
    }
    return length;
}

} // namespace mb
