#pragma once

#include <QList>
#include <QRectF>

namespace mb::booklayout {

// The grid of classmates: columns x rows cells filling body, gap apart, in reading order (left to right, then down).
inline constexpr int kGridColumns = 2;
inline constexpr int kGridRows = 3;
QList<QRectF> gridCells(const QRectF& body, double gap, int columns = kGridColumns, int rows = kGridRows);

// Where the parts of one classmate go inside a grid cell: the photo (3 by 4) at the left, the name and the motto
// beside it, the start of the message across the cell under the photo. Every box lies inside the cell and none
// overlaps another.
struct GridCell {
    QRectF photo;
    QRectF name;
    QRectF motto;
    QRectF message;
};
GridCell gridCell(const QRectF& cell, double gap, double nameHeight);

// How many names each column of the index holds, two columns to a page, the first page having room for firstRows
// and the others for rows: every page but the last is full; the last page's names are shared between its columns,
// the left one taking the odd one.
QList<int> indexColumns(int names, int firstRows, int rows);

} // namespace mb::booklayout
