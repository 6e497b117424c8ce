#pragma once

#include "core/photo/PhotoFit.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>

namespace mb {

class ImageBox;
class PhotoReader;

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
    // The same from an open, random-access device, read as the decoder needs it.
    bool load(QIODevice* device, bool display, bool measure, qreal devicePixelRatio = 1.0);
    // Sizes the displayed image after the measuring image's natural size and centres it in the frame.
    PhotoFit fit();

    // The same from a picture file, read as the decoder needs it rather than loaded whole.
    bool loadFile(const QString& path, bool display, bool measure, qreal devicePixelRatio = 1.0);
    // Whether a picture file is one that can be shown (readable, not too large, a picture), from its header.
    static bool canShowFile(const QString& path);

private:
    bool load(PhotoReader& reader, bool display, bool measure, qreal devicePixelRatio);

    ImageBox* m_displayed;
    ImageBox* m_measuring;
    QSize m_frameTwips;
};

} // namespace mb
