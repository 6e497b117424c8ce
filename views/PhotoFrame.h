#pragma once

#include "views/PhotoFit.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace mb {

class ImageBox;

// A photo frame: the displayed image that stretches its picture, and the hidden one that holds the natural size.
// Shared by the record views and the photo picker, so every photo is decoded and fitted the same way.
class PhotoFrame {
public:
    PhotoFrame(ImageBox* displayed, ImageBox* measuring, QSize frameTwips)
        : m_displayed(displayed), m_measuring(measuring), m_frameTwips(frameTwips)
    {
    }

    // Decodes picture bytes into the displayed and/or the measuring image, no larger than they will be shown.
    // Bytes that are no picture that can be shown leave both images as they were and give false.
    bool load(const QByteArray& bytes, bool display, bool measure, qreal devicePixelRatio = 1.0);
    // Sizes the displayed image after the measuring image's natural size and centres it in the frame.
    PhotoFit fit();

    // The whole file, or nothing when it cannot be read or is larger than any photo we show.
    static QByteArray readFile(const QString& path);

private:
    ImageBox* m_displayed;
    ImageBox* m_measuring;
    QSize m_frameTwips;
};

} // namespace mb
