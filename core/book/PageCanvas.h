#pragma once

#include "core/book/BookOptions.h"
#include "core/storage/Status.h"

#include <QColor>
#include <QPainter>
#include <QPageLayout>
#include <QRectF>

class QPagedPaintDevice;

namespace mb {

// The pages of the book as they are painted: page size and margins, the running head with the section's name,
// the page number at the foot, and lengths in millimetres. Coordinates are device units inside the margins.
class PageCanvas {
public:
    static QPageLayout pageLayout(BookPageSize size);

    PageCanvas(QPagedPaintDevice& device, QPainter& painter, QString title);

    QPainter& painter() { return m_painter; }
    QPaintDevice* device() const;
    double dpi() const { return m_dpi; }
    double mm(double millimetres) const { return millimetres * m_dpi / 25.4; }
    // Sizes of type and pictures follow the width of the page, so that an A5 book is an A4 book made smaller.
    double scale() const { return m_scale; }
    double pt(double points) const { return points * m_scale; }

    QRectF page() const { return m_page; } // everything inside the margins
    QRectF body() const { return m_body; } // below the running head, above the page number

    // Moves to a fresh page (the first call takes the page the device began with). An empty section gives a page
    // without head or number: the cover.
    Status startPage(const QString& section);
    int pageNumber() const { return m_pages; }

private:
    void drawHeadAndFoot(const QString& section);

    QPagedPaintDevice& m_device;
    QPainter& m_painter;
    QString m_title;
    double m_dpi;
    double m_scale;
    QRectF m_page;
    QRectF m_body;
    int m_pages = 0;
};

namespace bookcolours {
inline const QColor kInk{0x22, 0x22, 0x22};
inline const QColor kAccent{0x8c, 0x2a, 0x2a}; // headings and rules: a deep red, the colour of a diploma's seal
inline const QColor kQuiet{0x77, 0x77, 0x77};  // labels, running heads
inline const QColor kRule{0xc8, 0xbc, 0xb0};
} // namespace bookcolours

} // namespace mb
