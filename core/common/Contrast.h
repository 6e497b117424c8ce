#pragma once

#include <QColor>

namespace mb {

// Contrast ratio of two colours as the web's accessibility guidelines define it: 1 (the same) to 21 (black on
// white). Text wants 4.5, large headings 3.
double contrastRatio(const QColor& a, const QColor& b);

// `wanted` when it reaches `minimum` against `background`; else the same hue made lighter on a dark background or
// darker on a light one, just as far as it takes.
QColor readableOn(const QColor& wanted, const QColor& background, double minimum);

} // namespace mb
