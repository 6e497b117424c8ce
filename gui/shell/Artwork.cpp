/*
 * Draws the program's pictures at run time rather than loading image files, except for the program
 * icon. Each of the twelve toolbar pictures comes from a small painter function that `render` runs
 * on a transparent 32-pixel pixmap. The background is one 240-pixel tile that the window repeats.
 * The program icon is put together from the picture files in a linked resource, which must be
 * registered before its folder is read.
 */
#include "gui/shell/Artwork.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

// The icon's pictures live in a resource of a static library: it is registered by name outside any namespace.
static void registerIconPictures() { Q_INIT_RESOURCE(icon); }

namespace mb {

namespace {

// Every painter draws on a 32 by 32 grid: all their coordinates assume this size.
constexpr int kSize = 32;

using Painter = void (*)(QPainter&);

void arrow(QPainter& p, bool right, bool bar, bool twin)
{
    // `dir` mirrors every horizontal offset, so one shape serves both directions.
    const qreal dir = right ? 1 : -1;
    auto triangle = [&](qreal tipX) {
        QPainterPath path;
        path.moveTo(tipX, 16);
        path.lineTo(tipX - dir * 11, 6);
        path.lineTo(tipX - dir * 11, 26);
        path.closeSubpath();
        p.fillPath(path, QColor(0x2a, 0x6f, 0xb5));
    };
    // Right: the tip is at x 24 and the base at 24 - 11 = 13. Left: the tip is at 8 and the base
    // at 19. The bar sits just past the tip (x 25–28 or 4–7). A twin triangle has its tip 9
    // further in (15 or 17).
    const qreal tip = right ? 24 : 8;
    triangle(tip);
    if (twin)
        triangle(tip - dir * 9);
    if (bar)
        p.fillRect(QRectF(right ? 25 : 4, 6, 3, 20), QColor(0x2a, 0x6f, 0xb5));
}

// None of these four sets `twin`; the first/last pictures differ from previous/next only by the
// bar.
void drawLast(QPainter& p) { arrow(p, true, true, false); }
void drawPrevious(QPainter& p) { arrow(p, false, false, false); }
void drawNext(QPainter& p) { arrow(p, true, false, false); }
void drawFirst(QPainter& p) { arrow(p, false, true, false); }

void drawConfirm(QPainter& p)
{
    p.setPen(QPen(QColor(0x2e, 0x8b, 0x3e), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(13, 24), QPointF(26, 8)}));
}

void drawCancel(QPainter& p)
{
    p.setPen(QPen(QColor(0xb0, 0x6a, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arc angles in sixteenths of a degree: the arc starts at the top (90°), and the
    // negative span turns it 250° clockwise.
    p.drawArc(QRectF(7, 8, 19, 18), 90 * 16, -250 * 16);
    QPainterPath head;
    head.moveTo(5, 9);
    head.lineTo(14, 4);
    head.lineTo(14, 14);
    head.closeSubpath();
    p.fillPath(head, QColor(0xb0, 0x6a, 0x10));
}

void drawAudio(QPainter& p)
{
    const QColor ink(0x6a, 0x3d, 0x9a);
    p.setPen(QPen(ink, 3));
    p.drawLine(QPointF(13, 23), QPointF(13, 6));
    p.drawLine(QPointF(13, 6), QPointF(24, 9));
    p.setBrush(ink);
    p.drawEllipse(QPointF(9.5, 24), 4.5, 3.5);
}

void drawVideo(QPainter& p)
{
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawRoundedRect(QRectF(4, 9, 18, 14), 2, 2);
    QPainterPath lens;
    lens.moveTo(22, 16);
    lens.lineTo(29, 10);
    lens.lineTo(29, 22);
    lens.closeSubpath();
    p.fillPath(lens, QColor(0x33, 0x33, 0x33));
}

void drawAdd(QPainter& p)
{
    p.setPen(QPen(QColor(0x2e, 0x8b, 0x3e), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 6), QPointF(16, 26));
    p.drawLine(QPointF(6, 16), QPointF(26, 16));
}

void drawModify(QPainter& p)
{
    p.setPen(QPen(QColor(0xc8, 0x8a, 0x12), 5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(9, 23), QPointF(24, 8));
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 2));
    p.drawLine(QPointF(6, 26), QPointF(9, 23));
}

void drawDelete(QPainter& p)
{
    p.setPen(QPen(QColor(0xc0, 0x2b, 0x2b), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

void drawStop(QPainter& p)
{
    p.fillRect(QRectF(8, 8, 16, 16), QColor(0xc0, 0x2b, 0x2b));
}

QIcon render(Painter draw)
{
    // A new QPixmap's content is undefined, so it is cleared to transparent first. The painter is
    // ended before the pixmap is handed to the icon.
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

} // namespace

QList<QIcon> toolbarImages()
{
    // The order is the image-list order: MDIForm1::buildToolbar picks pictures by 1-based position
    // here, so 9 is add and 12 is stop.
    const Painter painters[] = {drawLast,  drawConfirm, drawCancel, drawPrevious, drawNext,   drawFirst,
                                drawAudio, drawVideo,   drawAdd,    drawModify,   drawDelete, drawStop};
    QList<QIcon> icons;
    for (Painter draw : painters)
        icons << render(draw);
    return icons;
}

QPixmap backgroundPicture()
{
    // One flat colour: the tile repeats across the window, and any gradient would show a seam at its edges.
    QPixmap pixmap(240, 240);
    // No transparent fill is needed: the first fill covers the whole tile.
    QPainter p(&pixmap);
    p.fillRect(pixmap.rect(), QColor(0xd3, 0xde, 0xe9));
    p.setRenderHint(QPainter::Antialiasing);
    // Scattered mortarboards, faint enough not to compete with the windows, each whole inside the tile.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // Each cap reaches 18 either side of its centre, 8 above it and 11 below it (the band). For
    // example, (40, 190) covers x 22–58 and y 182–201.
    for (const QPointF c : {QPointF(50, 60), QPointF(170, 150), QPointF(120, 30), QPointF(40, 190)}) {
        QPainterPath cap;
        cap.moveTo(c + QPointF(-18, 0));
        cap.lineTo(c + QPointF(0, -8));
        cap.lineTo(c + QPointF(18, 0));
        cap.lineTo(c + QPointF(0, 8));
        cap.closeSubpath();
        p.drawPath(cap);
        p.drawRect(QRectF(c + QPointF(-8, 4), QSizeF(16, 7)));
    }
    return pixmap;
}

QIcon programIcon()
{
    // This must run before `:/icons` is listed: a static library's resource is not registered on
    // its own, and the icon would come out empty.
    registerIconPictures();
    // Every size rendered from the desktop icon's drawing, so that small ones stay crisp.
    QIcon icon;
    const QDir pictures(QStringLiteral(":/icons"));
    // Each file adds one size; QIcon picks the nearest size when drawing. An empty folder leaves a
    // null icon.
    for (const QString& name : pictures.entryList(QDir::Files))
        icon.addPixmap(QPixmap(pictures.filePath(name)));
    return icon;
}

} // namespace mb
