#pragma once

#include <QImage>
#include <QWidget>

namespace mb {

// An image control. Stretch mode draws its picture over its whole rectangle (the displayed photo); natural-size
// mode takes the natural size of its picture and serves to measure it (the hidden photo). Unlike a label it
// draws its picture unchanged when its parent is disabled, as the photo frame of a people view always is.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Stretch, NaturalSize };

    explicit ImageBox(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    // natural is the picture's size as shown, in pixels; the picture itself may have been decoded smaller.
    void setPicture(const QImage& picture, QSize natural);
    void clear();
    bool hasPicture() const { return !m_natural.isEmpty(); }
    const QImage& picture() const { return m_picture; }
    // 0 x 0 without a picture.
    QSize naturalSize() const { return m_natural; }

signals:
    // Another picture, or none, is held: what the box is called for a screen reader follows it.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode m_mode;
    QImage m_picture;
    QSize m_natural{0, 0};
};

} // namespace mb
