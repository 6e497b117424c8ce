/*
 * Computes page geometry for the book. `gridCells` splits a body rectangle into equal cells,
 * `gridCell` divides one cell into boxes for the photo, name, motto and message, and
 * `indexColumns` spreads index names over columns two to a page. Each function depends only on its
 * arguments.
 */
#include "core/book/BookLayout.h"

#include <QtGlobal>

namespace mb::booklayout {

QList<QRectF> gridCells(const QRectF& body, double gap, int columns, int rows)
{
    QList<QRectF> cells;
    if (columns < 1 || rows < 1 || body.isEmpty())
        return cells;
    // Gaps lie only between cells. For a width of 500, a gap of 10 and 3 columns, the cell width
    // is (500 − 20) / 3 = 160, with cells at x offsets 0, 170 and 340. Cells are listed row by
    // row.
    const double width = (body.width() - gap * (columns - 1)) / columns;
    const double height = (body.height() - gap * (rows - 1)) / rows;
    if (width <= 0 || height <= 0)
        return cells;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            cells << QRectF(body.left() + c * (width + gap), body.top() + r * (height + gap), width, height);
    }
    return cells;
}

GridCell gridCell(const QRectF& cell, double gap, double nameHeight)
{
    GridCell out;
    // The photo takes most of the cell's height, leaving three lines or so of the message under it, and never more
    // than 45 per cent of its width, so that the name and the motto have room beside it.
    const double photoHeight = qMax(0.0, qMin(cell.height() * 0.62, cell.width() * 0.45 * 4 / 3));
    const double photoWidth = photoHeight * 3 / 4;
    out.photo = QRectF(cell.left(), cell.top(), photoWidth, photoHeight);
    const double besideLeft = out.photo.right() + gap;
    const double besideWidth = qMax(0.0, cell.right() - besideLeft);
    // The name box is never taller than the photo. The motto fills from half a gap below the name
    // down to the photo's bottom, and is zero high if no room is left.
    const double nameBox = qMin(nameHeight, photoHeight);
    out.name = QRectF(besideLeft, cell.top(), besideWidth, nameBox);
    const double mottoTop = out.name.bottom() + gap / 2;
    out.motto = QRectF(besideLeft, mottoTop, besideWidth, qMax(0.0, out.photo.bottom() - mottoTop));
    // Capping at the cell's bottom keeps the message height from going negative.
    const double messageTop = qMin(cell.bottom(), out.photo.bottom() + gap / 2);
    out.message = QRectF(cell.left(), messageTop, cell.width(), cell.bottom() - messageTop);
    return out;
}

QList<int> indexColumns(int names, int firstRows, int rows)
{
    QList<int> columns;
    // Non-positive row counts put all names into a single column, and no names gives an empty
    // list.
    if (names <= 0 || firstRows < 1 || rows < 1)
        return names > 0 ? QList<int>{names} : columns;
    int left = names;
    int pageRows = firstRows;
    while (left > 0) {
        // A full page takes two columns of `pageRows`, and the rest is split with the larger half
        // first. With 50 names, 20 first rows and 30 rows, the result is [20, 20, 5, 5]. Seven
        // names left on a page would split 4 and 3.
        if (left >= 2 * pageRows) {
            columns << pageRows << pageRows;
            left -= 2 * pageRows;
        } else {
            const int first = (left + 1) / 2;
            columns << first;
            if (left - first > 0)
                columns << left - first;
            left = 0;
        }
        pageRows = rows;
    }
    return columns;
}

} // namespace mb::booklayout
