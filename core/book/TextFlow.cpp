/*
 * Sets text down page areas with one moving cursor, m_y. The callback m_next supplies each fresh
 * area. span() gives the column for each line, and setLines() places lines one at a time, turning
 * to a new area whenever a line would pass the bottom. m_areaUsed makes sure a fresh area always
 * takes its first line, so one oversized line cannot turn pages forever. m_status keeps the first
 * failure and silences every later drawing call. The static height() and inBox() share the
 * wrapping rules but not the cursor.
 */
#include "core/book/TextFlow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

namespace mb {

namespace {

// Built once. "\r\n" comes first among the alternatives so a Windows line end counts as one break,
// not two.
const QRegularExpression& paragraphBreaks()
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n|\u2029"));
    return breaks;
}

// Breaks at spaces where it can, but inside a word longer than the line, so no line is wider than
// its column.
QTextOption wrapping(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

// The area starts unused, so its first line is placed even if taller than the area.
TextFlow::TextFlow(QPainter& painter, QRectF area, NextArea next)
    : m_painter(painter), m_area(area), m_next(std::move(next)), m_y(area.top())
{
}

void TextFlow::setPicture(const QRectF& picture, double gap)
{
    m_picture = picture;
    m_pictureGap = gap;
}

// qMax keeps text that has already run past the picture from moving back up: with picture bottom
// 100 and gap 5, a cursor at 80 goes to 105, but one at 120 stays at 120.
void TextFlow::belowPicture(double gap)
{
    if (!m_picture.isEmpty())
        m_y = qMax(m_y, m_picture.bottom() + gap);
    m_picture = QRectF();
}

// Example: picture right 60, gap 4, area right 200 gives left 64 and width 136.
std::pair<double, double> TextFlow::span() const
{
    // The column beside the picture holds until belowPicture(), so that a block started beside it stays aligned.
    if (!m_picture.isEmpty()) {
        const double left = m_picture.right() + m_pictureGap;
        return {left, m_area.right() - left};
    }
    return {m_area.left(), m_area.width()};
}

// After a failure m_next is never called again, and the kept status is the first one. A new area
// holds no picture.
bool TextFlow::nextArea()
{
    if (!m_status)
        return false;
    Result<QRectF> area = m_next();
    if (!area) {
        m_status = area.status();
        return false;
    }
    m_area = area.value();
    m_y = m_area.top();
    m_picture = QRectF();
    m_areaUsed = false;
    return true;
}

// Does nothing on an area not yet used: there, moving on would not give more room.
void TextFlow::keepRoom(double height)
{
    if (m_status && m_areaUsed && m_y + height > m_area.bottom())
        nextArea();
}

// Dropped at the top of a fresh area, so an area never opens with blank space.
void TextFlow::space(double height)
{
    if (m_areaUsed)
        m_y += height;
}

void TextFlow::rule(const QColor& colour, double thickness, double length)
{
    if (!m_status)
        return;
    // Four thicknesses are 1.5 above the line and 2.5 below it: with thickness 2 the cursor moves
    // 3, the line is drawn, then 5 more.
    keepRoom(thickness * 4);
    const auto [x, width] = span();
    m_y += thickness * 1.5;
    m_painter.save();
    m_painter.setPen(QPen(colour, thickness));
    // A length of 0 or less means the whole column; a longer one is cut to the column.
    m_painter.drawLine(QPointF(x, m_y), QPointF(x + (length > 0 ? qMin(length, width) : width), m_y));
    m_painter.restore();
    m_y += thickness * 2.5;
    m_areaUsed = true;
}

// Each line takes its width from span() at the moment it is made, so lines beside the picture are
// narrower than those below it. indent moves the lines right and narrows them; qMax keeps the
// width at least 1 when indent exceeds the column.
void TextFlow::setLines(QTextLayout& layout, const Style& style, double indent,
                        const std::function<void(double x, double baseline)>& firstLine)
{
    QTextOption option(style.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    bool first = true;
    for (;;) {
        if (!m_status)
            break;
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        auto [x, width] = span();
        line.setLineWidth(qMax(1.0, width - indent));
        // Only a used area turns, so the first line of a fresh area is drawn even when it is
        // taller than the area.
        if (m_areaUsed && m_y + line.height() > m_area.bottom()) {
            // The line is laid again at the width of the new area: it may be wider there.
            if (!nextArea())
                break;
            std::tie(x, width) = span();
            line.setLineWidth(qMax(1.0, width - indent));
        }
        // Each line is drawn on its own at the cursor, so the layout's own positions stay at the
        // origin.
        line.setPosition(QPointF(0, 0));
        m_painter.setPen(style.colour);
        line.draw(&m_painter, QPointF(x + indent, m_y));
        // Gives the column's left edge and the first line's baseline, where field() sets its
        // label.
        if (first && firstLine)
            firstLine(x, m_y + line.ascent());
        first = false;
        m_y += line.height() * style.lineSpacing;
        m_areaUsed = true;
    }
    layout.endLayout();
    // The last line needs no room below it for a following line of the same paragraph.
    if (!first)
        m_y -= layout.lineAt(layout.lineCount() - 1).height() * (style.lineSpacing - 1.0);
}

void TextFlow::paragraph(const QString& text, const Style& style)
{
    // Consecutive breaks give empty pieces: "a\n\nb" gives three paragraphs, the middle one a line
    // holding a single space.
    const QStringList paragraphs = text.split(paragraphBreaks());
    for (const QString& p : paragraphs) {
        if (!m_status)
            return;
        // An empty line in a message is kept as space, as its writer meant it.
        QTextLayout layout(p.isEmpty() ? QStringLiteral(" ") : p, style.font, m_painter.device());
        setLines(layout, style, 0, {});
    }
}


// Uses the same arithmetic as setLines(), but ignores any picture and any area bottom. Passing the
// device makes the font metrics match the one that will be painted.
double TextFlow::height(const QString& text, const Style& style, double width, QPaintDevice* device)
{
    double total = 0;
    const QStringList paragraphs = text.split(paragraphBreaks());
    for (const QString& p : paragraphs) {
        QTextLayout layout(p.isEmpty() ? QStringLiteral(" ") : p, style.font, device);
        layout.setTextOption(wrapping(style.alignment));
        layout.beginLayout();
        double last = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1.0, width));
            total += line.height() * style.lineSpacing;
            last = line.height();
        }
        layout.endLayout();
        total -= last * (style.lineSpacing - 1.0);
    }
    return total;
}

QRectF TextFlow::inBox(QPainter& painter, const QString& text, const Style& style, const QRectF& box)
{
    if (text.isEmpty() || box.isEmpty())
        return {};
    // Line breaks of the text become spaces: a box shows the start of what was written, not its paragraphs.
    QString flat = text;
    // Whitespace around each break collapses with it into one space.
    flat.replace(QRegularExpression(QStringLiteral("\\s*(\r\n|\r|\n|\u2029)\\s*")), QStringLiteral(" "));
    QTextLayout layout(flat, style.font, painter.device());
    layout.setTextOption(wrapping(style.alignment));
    layout.beginLayout();
    QList<QTextLine> lines;
    double y = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        // Stops at the first line whose height would pass the box bottom, and notes that text
        // remains.
        if (y + line.height() > box.height()) {
            more = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        lines << line;
        y += line.height() * style.lineSpacing;
    }
    layout.endLayout();
    if (lines.isEmpty())
        return {};
    painter.save();
    painter.setPen(style.colour);
    painter.setFont(style.font);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextLine& line = lines[i];
        // The elided text runs from this line's start to the end of the text. The appended "…"
        // keeps the mark even when the rest happens to fit the width.
        if (i + 1 == lines.size() && more) {
            // The last line holds what fits of the rest, and says there is more.
            const QFontMetricsF metrics(style.font, painter.device());
            const QString rest = flat.mid(line.textStart());
            const QString shown = metrics.elidedText(rest + QStringLiteral("…"), Qt::ElideRight, box.width());
            painter.drawText(QPointF(box.left(), box.top() + line.y() + line.ascent()), shown);
        } else {
            line.draw(&painter, box.topLeft());
        }
    }
    painter.restore();
    const QTextLine& last = lines.last();
    // The height ends at the bottom of the last line shown, without the spacing after it.
    return {box.left(), box.top(), box.width(), last.y() + last.height()};
}

void TextFlow::field(const QString& label, const Style& labelStyle, double labelWidth, const QString& value,
                     const Style& valueStyle)
{
    if (!m_status)
        return;
    QTextLayout labelLayout(label, labelStyle.font, m_painter.device());
    labelLayout.beginLayout();
    QTextLine labelLine = labelLayout.createLine();
    labelLine.setLineWidth(labelWidth * 4); // never wrapped
    labelLayout.endLayout();

    QString text = value;
    // Only CR and LF breaks are joined here, so the value is set as one paragraph.
    text.replace(QRegularExpression(QStringLiteral("\\s*(\r\n|\r|\n)\\s*")), QStringLiteral(" "));
    QTextLayout valueLayout(text, valueStyle.font, m_painter.device());
    // The value's lines are indented by labelWidth. The label is drawn after the first value line,
    // at that line's baseline, so the two share a baseline even in different fonts.
    setLines(valueLayout, valueStyle, labelWidth, [&](double x, double baseline) {
        m_painter.setPen(labelStyle.colour);
        labelLine.draw(&m_painter, QPointF(x, baseline - labelLine.ascent()));
    });
}

} // namespace mb
