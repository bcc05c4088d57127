/*
 * Draws into a QImage pixel by pixel: 3-D edge rings, checkerboard focus dots, key-coloured blits
 * and silhouettes, and the shape mask and face outline a skin gives. Writes that fall outside the
 * image are dropped, either by setPixel or by explicit bounds tests, so rectangles may overhang
 * the image. Colours are compared with the key by RGB only, with alpha masked off. Routines that
 * take a scale work in drawing pixels, and invertCell spreads each drawing pixel over the image
 * pixels it covers. The checkerboard parity is taken in drawing pixels, so the pattern is the same
 * at any scale.
 */
#include "controls/buttonex/imageops.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    // The top row and left column stop one short of the far corner, which the bottom row and right
    // column then include, so no pixel is written twice; a 1x1 rectangle gets only the second
    // colour.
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
    // drawn is the width of the innermost ring drawn, not a sum: 1 for the outer ring alone, 2
    // whenever the inner ring is drawn, even alone. With Adjust, EdgeRaised on QRect(0,0,10,10)
    // leaves QRect(2,2,6,6).
    int drawn = 0;
    if (edge & (RaisedOuter | SunkenOuter)) {
        // Mono wins over Flat, which wins over the 3-D colours; with both outer bits set
        // (BorderOuter) the raised colours are used.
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

namespace {

// Inverts the image's pixels that cover one pixel of the drawing's scale (one pixel at 1).
void invertCell(QImage& image, int x, int y, qreal scale)
{
    // Cell x covers image pixels from floor(x*scale) up to floor((x+1)*scale), and is at least one
    // pixel wide: at scale 1.5, cell 0 covers pixel 0 and cell 1 covers pixels 1 and 2.
    const int left = int(std::floor(x * scale));
    const int top = int(std::floor(y * scale));
    const int right = std::max(left + 1, int(std::floor((x + 1) * scale)));
    const int bottom = std::max(top + 1, int(std::floor((y + 1) * scale)));
    for (int py = std::max(top, 0); py < std::min(bottom, image.height()); ++py)
        for (int px = std::max(left, 0); px < std::min(right, image.width()); ++px) {
            const QRgb v = image.pixel(px, py);
            // Premultiplied: inverting within the alpha keeps the pixel valid.
            const int a = qAlpha(v);
            image.setPixel(px, py, qRgba(a - qRed(v), a - qGreen(v), a - qBlue(v), a));
        }
}

} // namespace

// Only pixels whose x + y is even are inverted, the same parity drawFocusRect uses, so both
// patterns fall on one grid.
void invertEveryOther(QImage& image, const QList<QPoint>& pixels, qreal scale)
{
    for (const QPoint& p : pixels)
        if ((p.x() + p.y()) % 2 == 0)
            invertCell(image, p.x(), p.y(), scale);
}

QList<QPoint> faceOutline(const QImage& skin, QRgb key, int inset)
{
    // Converting to RGB32 drops alpha, so every test below compares colour alone.
    const QImage rgb = skin.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    if (w == 0 || h == 0)
        return {};
    // The face: the pixels brighter than the background baked into the corner, and not cut out.
    // A skin without such a face outlines everything but its corner colour.
    const QRgb corner = rgb.pixel(0, 0) & RGB_MASK;
    const auto brightness = [](QRgb v) { return qRed(v) + qGreen(v) + qBlue(v); };
    std::vector<char> face(size_t(w) * size_t(h), 0);
    std::vector<char> shape(face.size(), 0);
    bool anyFace = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb v = rgb.pixel(x, y) & RGB_MASK;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            shape[i] = v != (key & RGB_MASK) && v != corner;
            // A face pixel must beat the corner's channel sum by more than 12: with a corner of
            // (100,100,100), sum 300, a pixel summing 313 counts and one summing 312 does not.
            face[i] = shape[i] && brightness(v) > brightness(corner) + 12;
            anyFace = anyFace || face[i];
        }
    const std::vector<char>& inside = anyFace ? face : shape;
    const auto in = [&](const std::vector<char>& set, int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && set[size_t(y) * size_t(w) + size_t(x)];
    };
    // Shrunk by the inset on every side, so the outline never reaches the shape's rounded ends.
    std::vector<char> eroded(inside.size(), 0);
    // A pixel stays only if the whole (2*inset+1)-wide square around it is inside. Pixels beyond
    // the image count as outside, so the shape also shrinks away from the image's border, and an
    // inset of 0 leaves the set as it is.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool all = true;
            for (int dy = -inset; dy <= inset && all; ++dy)
                for (int dx = -inset; dx <= inset && all; ++dx)
                    all = in(inside, x + dx, y + dy);
            eroded[size_t(y) * size_t(w) + size_t(x)] = all;
        }
    // Its edge pixels, a closed line in which each pixel touches the next by a side.
    QList<QPoint> outline;
    // A kept pixel is on the edge when any of its eight neighbours is not kept; the points are
    // collected in row order, top to bottom.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!in(eroded, x, y))
                continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = !in(eroded, x + dx, y + dy);
            if (edge)
                outline.append(QPoint(x, y));
        }
    return outline;
}

QImage keyedSprite(const QImage& src, QRgb key)
{
    // Key pixels become 0, fully transparent, and every other pixel gets alpha 255 whatever alpha
    // it had before.
    QImage sprite = src.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = key & RGB_MASK;
    for (int y = 0; y < sprite.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(sprite.scanLine(y));
        for (int x = 0; x < sprite.width(); ++x)
            line[x] = (line[x] & RGB_MASK) == k ? 0 : (line[x] | 0xFF000000u);
    }
    return sprite;
}

QImage silhouetteSprite(const QImage& src, QRgb key, const QColor& colour)
{
    // The same key test as keyedSprite, but every kept pixel takes the one opaque colour.
    QImage sprite = src.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = key & RGB_MASK;
    const QRgb c = colour.rgb() | 0xFF000000u;
    for (int y = 0; y < sprite.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(sprite.scanLine(y));
        for (int x = 0; x < sprite.width(); ++x)
            line[x] = (line[x] & RGB_MASK) == k ? 0 : c;
    }
    return sprite;
}

void drawFocusRect(QImage& image, const QRect& r, qreal scale)
{
    const int right = r.left() + r.width() - 1;
    const int bottom = r.top() + r.height() - 1;
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The image's size in drawing pixels, used to clip whole cells: 30 pixels at scale 1.5 give
    // 20. The 0.001 stops a quotient a rounding hair above a whole number from adding one more
    // cell.
    const int w = int(std::ceil(image.width() / scale - 0.001));
    const int h = int(std::ceil(image.height() / scale - 0.001));
    auto invert = [&](int x, int y) {
        if ((x + y) % 2 != 0 || x < 0 || y < 0 || x >= w || y >= h)
            return;
        // At scale 1 each channel is inverted against 255 and alpha is kept.
        if (scale == 1) {
            const QRgb v = image.pixel(x, y);
            image.setPixel(x, y, qRgba(255 - qRed(v), 255 - qGreen(v), 255 - qBlue(v), qAlpha(v)));
            return;
        }
        invertCell(image, x, y, scale);
    };
    // The top and bottom rows span the full width and the side loops skip those rows, so each
    // corner is inverted once. A one-row or one-column rectangle is also drawn only once, since
    // inverting a pixel twice would restore it.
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
    // A diagonal line draws nothing. From (2,5) to (6,5) sets x = 2 to 5, and swapping the ends
    // gives the same pixels.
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
    // Source pixels outside src are skipped and destination pixels are clipped by setPixel; each
    // copied pixel is made opaque.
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
    // Each row is split into runs of non-key pixels, each added as a rectangle one pixel high: a
    // row of key, key, A, A, key adds QRect(2, y, 2, 1).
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
