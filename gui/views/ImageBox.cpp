/*
 * A passive picture widget. setPicture stores an image and its natural size, resizes the widget to
 * that size in natural-size mode, repaints and signals the change. paintEvent scales the whole
 * image into the widget's rectangle in both modes. The first construction installs an
 * accessibility factory that presents ImageBoxes as graphics. The box takes no focus and lets
 * mouse events pass to what lies beneath.
 */
#include "gui/views/ImageBox.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace mb {

namespace {

// A screen reader announces the box as a picture (with the name its window gives it), not as an empty pane.
QAccessibleInterface* imageBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(ImageBox::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

ImageBox::ImageBox(Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    // A function-local static runs its initialiser once, so the factory is installed once however
    // many boxes are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(imageBoxAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageBox::setPicture(const QImage& picture, QSize natural)
{
    m_picture = picture;
    // An invalid size becomes 0 x 0. hasPicture tests this size, not the image, so a null image
    // with a real size still counts as a picture.
    m_natural = natural.isValid() ? natural : QSize(0, 0);
    if (m_mode == Mode::NaturalSize)
        resize(m_natural);
    update();
    emit pictureChanged();
}

void ImageBox::clear()
{
    setPicture(QImage(), QSize(0, 0));
}

void ImageBox::paintEvent(QPaintEvent*)
{
    // Without an image nothing is drawn, even when a natural size is held.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mode == Mode::Stretch)
        painter.drawImage(rect(), m_picture);
    else
        painter.drawImage(rect(), m_picture, m_picture.rect());
}

} // namespace mb
