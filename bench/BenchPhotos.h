#pragma once

// Photos for the benchmarks' books, made rather than shipped.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSize>

namespace bench {

// A picture with the texture of a photograph (smooth shapes plus sensor noise), encoded near a target size.
// The noise sets how much there is to encode: camera photos of 10 MB are rich in fine detail.
// The JPEG quality is lowered from `firstQuality` until the file fits the target.
inline QByteArray photoNear(qint64 targetBytes, QSize size, quint32 seed, quint32 noiseLevel, int firstQuality = 100)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 200 / size.width(), y * 200 / size.height(), (x + y) * 150 / (size.width() + size.height()));
    }
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromRgb(rng.generate()));
        painter.drawEllipse(QPointF(rng.bounded(size.width()), rng.bounded(size.height())),
                            rng.bounded(size.width() / 4 + 1), rng.bounded(size.height() / 4 + 1));
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(rng.bounded(noiseLevel)) - int(noiseLevel / 2);
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + noise, 255), qBound(0, qGreen(p) + noise, 255),
                           qBound(0, qBlue(p) + noise, 255));
        }
    }

    QByteArray best;
    for (int quality = firstQuality; quality >= 30; quality -= 2) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        best = bytes;
        if (bytes.size() <= targetBytes)
            break;
    }
    return best;
}

} // namespace bench
