#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace mb {

// The twelve toolbar pictures, in image-list order (1: last, 2: confirm, 3: cancel, 4: previous, 5: next,
// 6: first, 7: audio, 8: video, 9: add, 10: modify, 11: delete, 12: stop).
QList<QIcon> toolbarImages();

// The main window's background: a quiet pattern drawn at run time.
QPixmap backgroundPicture();

// The program's own icon for its windows: the pictures the desktop gets (resources/desktop/memorybook.svg).
QIcon programIcon();

} // namespace mb
