/*
 * Sets up book pages and paints each page's header and footer on a paged device, counting pages as
 * it goes. The constructor reads the device's size and resolution, derives a scale from the page
 * width, and keeps a body area between a head band and a foot band. startPage must be called
 * before painting each page; it draws the header and footer only when given a section name.
 */
#include "core/book/PageCanvas.h"

#include "core/book/BookFonts.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>

namespace mb {

namespace {

QPageSize::PageSizeId pageSizeId(BookPageSize size)
{
    switch (size) {
    case BookPageSize::A4:
        return QPageSize::A4;
    case BookPageSize::A5:
        return QPageSize::A5;
    case BookPageSize::Letter:
        return QPageSize::Letter;
    }
    // Reached only when size holds a value outside the three handled sizes.
    return QPageSize::A4;
}

} // namespace

QPageLayout PageCanvas::pageLayout(BookPageSize size)
{
    const bool small = size == BookPageSize::A5;
    // Margins run left, top, right, bottom in millimetres; A5 gets narrower ones.
    const QMarginsF margins = small ? QMarginsF(14, 12, 14, 10) : QMarginsF(20, 16, 20, 13);
    return QPageLayout(QPageSize(pageSizeId(size)), QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

PageCanvas::PageCanvas(QPagedPaintDevice& device, QPainter& painter, QString title)
    : m_device(device),
      m_painter(painter),
      m_title(std::move(title)),
      m_dpi(device.logicalDpiY()),
      m_page(0, 0, device.width(), device.height())
{
    // The width of an A4 page inside its margins is the measure every size below was chosen for.
    m_scale = qBound(0.75, m_page.width() / mm(170), 1.1);
    const double head = mm(11);
    const double foot = mm(10);
    m_body = m_page.adjusted(0, head, 0, -foot);
}

QPaintDevice* PageCanvas::device() const
{
    return &m_device;
}

Status PageCanvas::startPage(const QString& section)
{
    // The device already holds the first page, so newPage is asked for only from the second on; a
    // failure reports the page that could not start (three pages done gives 4).
    if (m_pages > 0 && !m_device.newPage())
        return Status::error(Status::Code::PageNotStarted, {.number = m_pages + 1});
    ++m_pages;
    if (!section.isEmpty())
        drawHeadAndFoot(section);
    return Status::ok();
}

void PageCanvas::drawHeadAndFoot(const QString& section)
{
    m_painter.save();
    const QFont small = bookfonts::font(bookfonts::Face::Sans, pt(8.5));
    m_painter.setFont(small);
    m_painter.setPen(bookcolours::kQuiet);
    const double lineY = m_page.top() + mm(6);
    const QRectF headText(m_page.left(), m_page.top(), m_page.width(), lineY - m_page.top() - mm(1.2));
    m_painter.drawText(headText, Qt::AlignLeft | Qt::AlignBottom, section);
    const QFontMetricsF metrics(small, m_painter.device());
    // Capping the title at 60% of the width leaves the left part of the head for the section name.
    const QString title = metrics.elidedText(m_title, Qt::ElideRight, m_page.width() * 0.6);
    m_painter.drawText(headText, Qt::AlignRight | Qt::AlignBottom, title);
    m_painter.setPen(QPen(bookcolours::kRule, mm(0.25)));
    m_painter.drawLine(QPointF(m_page.left(), lineY), QPointF(m_page.right(), lineY));

    m_painter.setFont(bookfonts::font(bookfonts::Face::Sans, pt(9)));
    m_painter.setPen(bookcolours::kQuiet);
    // The foot is the band under the body, so page numbers start at 1 after the first startPage.
    const QRectF foot(m_page.left(), m_body.bottom(), m_page.width(), m_page.bottom() - m_body.bottom());
    m_painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("第 %1 页").arg(m_pages));
    m_painter.restore();
}

} // namespace mb
