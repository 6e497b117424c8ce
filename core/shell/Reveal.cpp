/*
 * Draws the ray reveal. For each column, it draws one-pixel, unsmoothed lines from the focal point
 * to every end point in that column, coloured from the source. The closing lines then wipe the
 * spare column. columnsDue and dueTime turn elapsed time into how many columns a tick should have
 * drawn, so a caller draws the next ones in order and ends with drawClosingLines.
 */
#include "core/shell/Reveal.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace mb {

Reveal::Reveal(const QImage& source, QPoint focal, QPoint offset, QColor erase)
    : m_source(source.convertToFormat(QImage::Format_RGB32)), m_focal(focal), m_offset(offset), m_erase(erase)
{
}

QColor Reveal::colourAt(int i, int j) const
{
    // valid() fails only on column W and row H, the spare end points past the picture, so these
    // get the erase colour.
    if (!m_source.valid(i, j))
        return m_erase;
    return QColor(m_source.pixel(i, j));
}

void Reveal::line(QPainter& painter, int x, int y, QColor colour) const
{
    // Width 1 and no smoothing: the line covers its end pixel exactly, in exactly that colour.
    painter.setPen(QPen(colour, 1));
    painter.drawLine(m_focal, m_offset + QPoint(x, y));
}

void Reveal::drawColumn(QPainter& painter, int i) const
{
    // The caller's antialiasing setting is saved and restored, so drawing a column leaves the
    // painter as it was.
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int h = height();
    for (int j = 0; j <= h; ++j)
        line(painter, i, j, colourAt(i, j));
    line(painter, i, h, m_erase);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
}

void Reveal::drawClosingLines(QPainter& painter) const
{
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int k = 0; k <= height(); ++k)
        line(painter, width(), k, m_erase);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
}

void Reveal::drawAll(QPainter& painter) const
{
    for (int i = 0; i < columnCount(); ++i)
        drawColumn(painter, i);
    drawClosingLines(painter);
}

int Reveal::columnsDue(qint64 elapsedMs, qint64 durationMs, int columnCount)
{
    if (columnCount <= 0)
        return 0;
    if (durationMs <= 0 || elapsedMs >= durationMs)
        return columnCount;
    // With durationMs 1000 and 101 columns, an elapsedMs of 0 gives 1 column and 500 gives 1 + 500
    // * 100 / 1000 = 51.
    const qint64 due = 1 + std::max<qint64>(elapsedMs, 0) * (columnCount - 1) / durationMs;
    return int(std::min<qint64>(due, columnCount));
}

qint64 Reveal::dueTime(int column, qint64 durationMs, int columnCount)
{
    if (column <= 0 || columnCount <= 1 || durationMs <= 0)
        return 0;
    // Smallest t with 1 + t * (columnCount - 1) / durationMs > column.
    const qint64 steps = columnCount - 1;
    // This is a ceiling division. For column 51, durationMs 1000 and 101 columns, it gives (51000
    // + 99) / 100 = 510: columnsDue(510) is 52, while columnsDue(509) is still 51.
    return (qint64(column) * durationMs + steps - 1) / steps;
}

} // namespace mb
