#include "gui/views/ImageBox.h"

#include <QPainter>

namespace mb {

ImageBox::ImageBox(Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageBox::setPicture(const QImage& picture, QSize natural)
{
    m_picture = picture;
    m_natural = natural.isValid() ? natural : QSize(0, 0);
    if (m_mode == Mode::NaturalSize)
        resize(m_natural);
    update();
}

void ImageBox::clear()
{
    setPicture(QImage(), QSize(0, 0));
}

void ImageBox::paintEvent(QPaintEvent*)
{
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
