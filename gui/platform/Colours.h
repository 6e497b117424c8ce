#pragma once

class QColor;
class QLabel;

namespace mb {

// Draws the label's text in `wanted`, or in the nearest colour of its hue that keeps `minimum` contrast with what
// lies behind the label (its palette's window colour), now and whenever the palette changes (a desktop's dark
// theme, a theme switched while the program runs).
void keepReadable(QLabel* label, const QColor& wanted, double minimum);

} // namespace mb
