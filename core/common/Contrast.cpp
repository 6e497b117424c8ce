#include "core/common/Contrast.h"

#include <algorithm>
#include <cmath>

namespace mb {

namespace {

double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, double minimum)
{
    if (contrastRatio(wanted, background) >= minimum)
        return wanted;
    // Towards white or black, whichever stands further from the background; in small steps of lightness, so
    // that the colour stays as near the wanted one as the contrast allows.
    const bool lighter = contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
    const QColor goal = lighter ? QColor(Qt::white) : QColor(Qt::black);
    const QColor hsl = wanted.toHsl();
    for (int step = 1; step <= 100; ++step) {
        const double lightness = hsl.lightnessF() + (lighter ? 1.0 - hsl.lightnessF() : -hsl.lightnessF()) * step / 100.0;
        const QColor tried = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness);
        if (contrastRatio(tried, background) >= minimum)
            return tried;
    }
    return goal;
}

} // namespace mb
