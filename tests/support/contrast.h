#pragma once

// The contrast of text on its background as WCAG 2 measures it: from 1:1 (the same colour) to
// 21:1 (black on white); 4.5:1 is what normal text needs.

#include <QColor>
#include <QImage>
#include <cmath>

inline double relativeLuminance(const QColor& colour)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour in the image that stands out most from the background: the core of drawn text.
inline QColor mostContrasting(const QImage& image, const QColor& background)
{
    QColor best = background;
    double bestRatio = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (const double r = contrastRatio(c, background); r > bestRatio) {
                bestRatio = r;
                best = c;
            }
        }
    return best;
}
