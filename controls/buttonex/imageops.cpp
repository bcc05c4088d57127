#include "controls/buttonex/imageops.h"

namespace ImageOps {

namespace {

void setPixel(QImage& image, int x, int y, QRgb value)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixel(x, y, value);
}

// A ring: top and left in one colour, bottom and right in another; the bottom-left and
// top-right corners go to the second.
void drawRing(QImage& image, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    const int right = r.right(); // inclusive
    const int bottom = r.bottom();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const QRgb tl = topLeft.rgba();
    const QRgb br = bottomRight.rgba();
    for (int x = r.left(); x < right; ++x)
        setPixel(image, x, r.top(), tl);
    for (int y = r.top(); y < bottom; ++y)
        setPixel(image, r.left(), y, tl);
    for (int x = r.left(); x <= right; ++x)
        setPixel(image, x, bottom, br);
    for (int y = r.top(); y <= bottom; ++y)
        setPixel(image, right, y, br);
}

} // namespace

void drawEdge(QImage& image, QRect& ltrb, int edge, int flags, const QPalette& p)
{
    QRect r = ltrb;
    const QColor light = p.color(QPalette::Light);
    const QColor midlight = p.color(QPalette::Midlight);
    const QColor dark = p.color(QPalette::Dark);
    const QColor shadow = p.color(QPalette::Shadow);
    int drawn = 0;
    if (edge & (RaisedOuter | SunkenOuter)) {
        if (flags & Mono)
            drawRing(image, r, Qt::black, Qt::black);
        else if (flags & Flat)
            drawRing(image, r, dark, dark);
        else if (edge & RaisedOuter)
            drawRing(image, r, midlight, shadow);
        else
            drawRing(image, r, dark, light);
        drawn = 1;
    }
    // The inner ring lies one pixel in, whether or not an outer ring was drawn.
    r = ltrb.adjusted(1, 1, -1, -1);
    if (edge & (RaisedInner | SunkenInner)) {
        if (flags & Mono)
            drawRing(image, r, Qt::black, Qt::black);
        else if (flags & Flat)
            drawRing(image, r, p.color(QPalette::Button), p.color(QPalette::Button));
        else if (edge & RaisedInner)
            drawRing(image, r, light, dark);
        else
            drawRing(image, r, shadow, midlight);
        drawn = 2;
    }
    if (flags & Adjust)
        ltrb.adjust(drawn, drawn, -drawn, -drawn);
}

void drawFocusRect(QImage& image, const QRect& r)
{
    const int right = r.left() + r.width() - 1;
    const int bottom = r.top() + r.height() - 1;
    if (r.width() <= 0 || r.height() <= 0)
        return;
    auto invert = [&](int x, int y) {
        if ((x + y) % 2 != 0 || x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return;
        const QRgb v = image.pixel(x, y);
        image.setPixel(x, y, qRgba(255 - qRed(v), 255 - qGreen(v), 255 - qBlue(v), qAlpha(v)));
    };
    for (int x = r.left(); x <= right; ++x) {
        invert(x, r.top());
        if (bottom != r.top())
            invert(x, bottom);
    }
    for (int y = r.top() + 1; y < bottom; ++y) {
        invert(r.left(), y);
        if (right != r.left())
            invert(right, y);
    }
}

void drawLine(QImage& image, int x1, int y1, int x2, int y2, const QColor& colour)
{
    const QRgb v = colour.rgba();
    if (y1 == y2) {
        for (int x = std::min(x1, x2); x < std::max(x1, x2); ++x)
            setPixel(image, x, y1, v);
    } else if (x1 == x2) {
        for (int y = std::min(y1, y2); y < std::max(y1, y2); ++y)
            setPixel(image, x1, y, v);
    }
}

void blitTransparent(QImage& dest, QPoint at, const QImage& src, const QRect& from, QRgb key)
{
    const QRgb k = key & RGB_MASK;
    for (int y = 0; y < from.height(); ++y) {
        const int sy = from.top() + y;
        if (sy < 0 || sy >= src.height())
            continue;
        for (int x = 0; x < from.width(); ++x) {
            const int sx = from.left() + x;
            if (sx < 0 || sx >= src.width())
                continue;
            const QRgb v = src.pixel(sx, sy);
            if ((v & RGB_MASK) != k)
                setPixel(dest, at.x() + x, at.y() + y, v | 0xFF000000u);
        }
    }
}

void drawSilhouette(QImage& dest, QPoint at, const QImage& src, const QRect& from, QRgb key,
                    const QColor& colour)
{
    const QRgb k = key & RGB_MASK;
    const QRgb c = colour.rgb();
    for (int y = 0; y < from.height(); ++y) {
        const int sy = from.top() + y;
        if (sy < 0 || sy >= src.height())
            continue;
        for (int x = 0; x < from.width(); ++x) {
            const int sx = from.left() + x;
            if (sx < 0 || sx >= src.width())
                continue;
            if ((src.pixel(sx, sy) & RGB_MASK) != k)
                setPixel(dest, at.x() + x, at.y() + y, c);
        }
    }
}

QRegion shapeMask(const QImage& image, QRgb key)
{
    const QRgb k = key & RGB_MASK;
    QRegion region;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        while (x < rgb.width()) {
            while (x < rgb.width() && (line[x] & RGB_MASK) == k)
                ++x;
            const int start = x;
            while (x < rgb.width() && (line[x] & RGB_MASK) != k)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

} // namespace ImageOps
