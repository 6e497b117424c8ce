#pragma once

#include <QString>

class QFont;
class QWidget;

namespace mb {

// Maps the Chinese font names the windows ask for to installed fonts of the same style.
void installFontSubstitutions();

// The forms place their controls at fixed pixel positions, laid out for their faces at 96 dots an inch. Their fonts
// are sized in pixels at that resolution, so that neither the desktop's font nor its font resolution pushes text out
// of its box; screen scaling (a high-DPI screen, QT_SCALE_FACTOR) enlarges the pixels and the layout together.
QFont formFont(const QString& family, double points);
// 宋体 at 9 points, the forms' own font; their children inherit it.
void useFormFont(QWidget* form);
// Narrows the face of each label in the form whose caption is wider than its box, as far as it must (the faces
// standing in for 宋体 draw Latin letters wider than the half a character the boxes were measured for).
void fitCaptions(QWidget* form);

} // namespace mb
