/*
 * Loads photos into a pair of ImageBoxes and fits the displayed one into the frame. Every loader
 * goes through the private PhotoReader overload. It records whether the photo was refused as too
 * large, decodes no larger than the size it will be shown at, and fills only the boxes asked for.
 * fit reads the natural size back from the measuring box, so it lays out a new photo only after a
 * load, showPicture or measureOnly.
 */
#include "gui/views/PhotoFrame.h"

#include "gui/views/ImageBox.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/common/Twips.h"

#include <QFile>

namespace mb {

bool PhotoFrame::load(const QByteArray& bytes, bool display, bool measure, qreal devicePixelRatio)
{
    PhotoReader reader(bytes);
    return load(reader, display, measure, devicePixelRatio);
}

bool PhotoFrame::load(QIODevice* device, bool display, bool measure, qreal devicePixelRatio)
{
    PhotoReader reader(device);
    return load(reader, display, measure, devicePixelRatio);
}

bool PhotoFrame::load(PhotoReader& reader, bool display, bool measure, qreal devicePixelRatio)
{
    // Set before the canShow check, so lastWasTooLarge describes this attempt even when it returns
    // false.
    m_tooLarge = reader.tooLarge();
    // Both failures return before either box is touched, so the previous pictures stay.
    if (!reader.canShow())
        return false;
    const QSize natural = reader.naturalSize();
    const QImage picture = reader.read(displayBound(natural, devicePixelRatio));
    if (picture.isNull())
        return false;
    // The two targets are independent: a measure-only load leaves the displayed picture as it was.
    if (display)
        m_displayed->setPicture(picture, natural);
    if (measure)
        m_measuring->setPicture(picture, natural);
    return true;
}

QSize PhotoFrame::displayBound(QSize natural, qreal devicePixelRatio)
{
    // Decode no larger than the photo will be shown once fitted; the displayed image stretches it anyway.
    return shownPixelSize(natural, devicePixelRatio);
}

void PhotoFrame::showPicture(const QImage& picture, QSize natural)
{
    // A picture decoded elsewhere is never refused, so the flag is reset.
    m_tooLarge = false;
    m_displayed->setPicture(picture, natural);
    m_measuring->setPicture(picture, natural);
}

void PhotoFrame::measureOnly(QSize natural)
{
    m_tooLarge = false;
    m_displayed->clear();
    // A null image with a real size: the measuring box counts as holding a photo, and fit can size
    // the frame, while nothing is painted.
    m_measuring->setPicture(QImage(), natural);
}

void PhotoFrame::clear()
{
    m_displayed->clear();
    m_measuring->clear();
}

PhotoFit PhotoFrame::fit()
{
    const QSize natural = m_measuring->naturalSize();
    // The fitting is done in twips: the natural pixel size goes in, and the resulting rectangle is
    // turned back into pixels for the displayed box.
    const PhotoFit f = fitPhoto(pixelsToTwips(natural.width()), pixelsToTwips(natural.height()),
                                m_frameTwips.width(), m_frameTwips.height());
    m_displayed->setGeometry(twipsToPixels(double(f.left)), twipsToPixels(double(f.top)),
                             twipsToPixels(double(f.width)), twipsToPixels(double(f.height)));
    return f;
}

bool PhotoFrame::loadFile(const QString& path, bool display, bool measure, qreal devicePixelRatio)
{
    QFile file(path);
    // Reset so that a file that cannot be opened doesn't report the previous photo's flag.
    m_tooLarge = false;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return load(&file, display, measure, devicePixelRatio);
}

bool PhotoFrame::canShowFile(const QString& path, bool* tooLarge)
{
    // Cleared first, so an unopenable file reports false without "too large".
    if (tooLarge)
        *tooLarge = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const PhotoReader reader(&file);
    if (tooLarge)
        *tooLarge = reader.tooLarge();
    return reader.canShow();
}

} // namespace mb
