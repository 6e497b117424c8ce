#pragma once

#include <QRect>
#include <QSize>

namespace mb {

// Layout values are written in twips; the screen works in pixels at 15 twips a pixel (96 DPI). Qt scales for
// high-DPI screens on top of this.
inline constexpr int kTwipsPerPixel = 15;

// Rounds to the nearest pixel, halves away from zero (an integer twip count never falls on a half).
constexpr int twipsToPixels(int twips)
{
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

// For computed positions such as 247.5 twips.
constexpr int twipsToPixels(double twips)
{
    const double pixels = twips / kTwipsPerPixel;
    return pixels >= 0 ? static_cast<int>(pixels + 0.5) : -static_cast<int>(-pixels + 0.5);
}

constexpr double pixelsToTwips(int pixels)
{
    return static_cast<double>(pixels) * kTwipsPerPixel;
}

constexpr QSize twipsToPixels(int width, int height)
{
    return QSize(twipsToPixels(width), twipsToPixels(height));
}

// Left, top, width, height in twips, the order the forms list their controls in.
constexpr QRect twipsToPixels(QRect twips)
{
    return QRect(twipsToPixels(twips.x()), twipsToPixels(twips.y()), twipsToPixels(twips.width()),
                 twipsToPixels(twips.height()));
}

constexpr QRect twipsToPixels(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace mb
