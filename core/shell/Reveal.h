#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

class QPainter;

namespace mb {

// The about window's picture reveal: every pixel of the source is reached by a straight line from a focal point,
// drawn in that pixel's colour, column by column from left to right, so that the picture seems painted by rays.
class Reveal {
public:
    // source: the picture, W x H pixels. focal: where every line starts. offset: added to every end point.
    // erase: the colour of the lines that tidy up behind the sweep.
    Reveal(const QImage& source, QPoint focal, QPoint offset, QColor erase);

    // Columns 0 to W: one more than the picture has, the last one drawn in the erase colour.
    int columnCount() const { return m_source.width() + 1; }
    int width() const { return m_source.width(); }
    int height() const { return m_source.height(); }

    // The colour of the line that ends at (i, j): the source pixel, or the erase colour on column W and row H,
    // where the picture has no pixel.
    QColor colourAt(int i, int j) const;

    // Column i: a line to (offset + (i, j)) for j = 0..H in colourAt(i, j), then one to (offset + (i, H)) in the
    // erase colour.
    void drawColumn(QPainter& painter, int i) const;
    // After the last column: lines to (offset + (W, k)) for k = 0..H in the erase colour, wiping what the sweep
    // left to the right of the picture.
    void drawClosingLines(QPainter& painter) const;
    // The whole effect at once.
    void drawAll(QPainter& painter) const;

    // How many columns should be drawn after elapsedMs of an effect that lasts durationMs: the effect then keeps
    // its pace whatever the machine's speed. At least one column is due at the start; all are due at the end.
    static int columnsDue(qint64 elapsedMs, qint64 durationMs, int columnCount);
    // The elapsed time at which column i (0-based) falls due: the first time columnsDue() exceeds i.
    static qint64 dueTime(int column, qint64 durationMs, int columnCount);

private:
    void line(QPainter& painter, int x, int y, QColor colour) const;

    QImage m_source;
    QPoint m_focal;
    QPoint m_offset;
    QColor m_erase;
};

} // namespace mb
