#pragma once

#include "core/photo/PhotoFit.h"

#include <QByteArray>
#include <QImage>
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

    // The pixel size a photo of this natural size is decoded to for the displayed image.
    static QSize displayBound(QSize natural, qreal devicePixelRatio);
    // Shows a picture decoded elsewhere (a stored preview, or a photo decoded off this thread) as a photo of this
    // natural size, in the displayed and the measuring image.
    void showPicture(const QImage& picture, QSize natural);
    // Measures a photo whose picture is not there yet: the measuring image takes its natural size, the displayed
    // image shows nothing until showPicture.
    void measureOnly(QSize natural);
    // Both images show nothing.
    void clear();

    // The same from a picture file, read as the decoder needs it rather than loaded whole.
    bool loadFile(const QString& path, bool display, bool measure, qreal devicePixelRatio = 1.0);
    // Whether a picture file is one that can be shown (readable, not too large, a picture), from its header; when
    // not, tooLarge tells whether it is a picture refused for what it would cost to show.
    static bool canShowFile(const QString& path, bool* tooLarge = nullptr);
    // The last photo that did not load is a picture too large to show (rather than no picture).
    bool lastWasTooLarge() const { return m_tooLarge; }

private:
    bool load(PhotoReader& reader, bool display, bool measure, qreal devicePixelRatio);

    ImageBox* m_displayed;
    ImageBox* m_measuring;
    QSize m_frameTwips;
    bool m_tooLarge = false;
};

// Said where a photo would be when it is too large to show.
inline QString photoTooLargeText()
{
    return QStringLiteral("照片太大，无法显示");
}

} // namespace mb
