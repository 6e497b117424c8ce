#pragma once

#include "core/storage/Database.h"

#include <QIODevice>

namespace mb {

// A read-only device over one stored long-binary value, read piece by piece as the reader asks: a decoder can
// take a large photo straight from the book without a copy of it in memory.
class BlobDevice : public QIODevice {
public:
    explicit BlobDevice(BlobHandle blob);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    BlobHandle m_blob;
    qint64 m_size;
};

} // namespace mb
