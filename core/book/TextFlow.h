#pragma once

#include "core/storage/Status.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;
class QTextLayout;

namespace mb {

// Sets text line by line down an area of a page, around a picture at the area's top left, and carries on in a
// fresh area (the next page or half page) when a line does not fit: nothing is ever cut off. The first failure
// (a page that cannot be started) stops the flow and is kept.
class TextFlow {
public:
    // Starts the next area, drawing whatever heads it, and returns where text may go there.
    using NextArea = std::function<Result<QRectF>()>;

    struct Style {
        QFont font;
        QColor colour;
        Qt::Alignment alignment = Qt::AlignLeft;
        double lineSpacing = 1.25; // times the height of a line
    };

    TextFlow(QPainter& painter, QRectF area, NextArea next);

    // Text runs in a column gap away from the right of picture, whatever its length, until belowPicture().
    void setPicture(const QRectF& picture, double gap);
    // Goes on across the whole width, at least gap under the picture.
    void belowPicture(double gap);

    // One paragraph; line breaks in the text start new paragraphs of the same style.
    void paragraph(const QString& text, const Style& style);
    // A label followed by its value; lines of a long value hang under the value's start.
    void field(const QString& label, const Style& labelStyle, double labelWidth, const QString& value,
               const Style& valueStyle);
    // A line across the width in use, with room around it.
    void rule(const QColor& colour, double thickness, double length = 0);
    void space(double height);
    // Moves to the next area unless height still fits: keeps a heading with the lines it heads.
    void keepRoom(double height);

    // The height paragraph() takes for text set across width, on one area.
    static double height(const QString& text, const Style& style, double width, QPaintDevice* device);
    // Sets as many lines of text as box holds, inside it; when the text goes on, the last line shown ends with "…".
    // Returns the part of the box the lines took.
    static QRectF inBox(QPainter& painter, const QString& text, const Style& style, const QRectF& box);

    double y() const { return m_y; }
    const QRectF& area() const { return m_area; }
    const Status& status() const { return m_status; }

private:
    // The left edge and width available to a line that starts at y.
    std::pair<double, double> span() const;
    bool nextArea();
    void setLines(QTextLayout& layout, const Style& style, double indent,
                  const std::function<void(double x, double baseline)>& firstLine);

    QPainter& m_painter;
    QRectF m_area;
    NextArea m_next;
    QRectF m_picture;
    double m_pictureGap = 0;
    double m_y;
    bool m_areaUsed = false;
    Status m_status;
};

} // namespace mb
