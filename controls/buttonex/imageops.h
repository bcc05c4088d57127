#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QRegion>

// The pixel operations the button composes its image from, on a QImage in ARGB32 premultiplied
// or RGB32. A rectangle (left, top, right, bottom) with right and bottom exclusive is the QRect
// (left, top, right - left, bottom - top).
namespace ImageOps {

// Rings of a 3-D edge, numbered as the classic edge flags are.
enum EdgeBits : int {
    RaisedOuter = 0x1,
    SunkenOuter = 0x2,
    RaisedInner = 0x4,
    SunkenInner = 0x8,
};
enum EdgeKind : int {
    EdgeRaised = RaisedOuter | RaisedInner,
    EdgeSunken = SunkenOuter | SunkenInner,
    EdgeBump = RaisedOuter | SunkenInner,
    EdgeEtched = SunkenOuter | RaisedInner,
    BorderOuter = RaisedOuter | SunkenOuter,
};
enum EdgeFlags : int {
    Rect = 0x000F,
    Adjust = 0x2000,
    Flat = 0x4000,
    Mono = 0x8000,
};

// Draws the edge rings on the rectangle's border pixels (outer ring) and the next ones in
// (inner ring); with Adjust the rectangle shrinks by the width drawn.
void drawEdge(QImage& image, QRect& ltrb, int edge, int flags, const QPalette& palette);
// Inverts every other pixel of a one-pixel rectangle outline; at a scale above 1 the image holds
// that many pixels to each of the rectangle's and every one of them is inverted.
void drawFocusRect(QImage& image, const QRect& ltrb, qreal scale = 1);
// The same dotted pattern on any line of pixels, in the drawing's pixels.
void invertEveryOther(QImage& image, const QList<QPoint>& pixels, qreal scale = 1);
// The edge, inset pixels within, of a skin's face: the part brighter than the background colour
// of its top-left corner and not of the key colour.
QList<QPoint> faceOutline(const QImage& skin, QRgb key, int inset);
// One-pixel line from (x1, y1) to (x2, y2), the end point left out, horizontal or vertical.
void drawLine(QImage& image, int x1, int y1, int x2, int y2, const QColor& colour);

// Copies the source rectangle onto the destination at the point, leaving destination pixels
// where the source has the key colour.
void blitTransparent(QImage& dest, QPoint at, const QImage& src, const QRect& from, QRgb key);
// Paints every pixel of the source rectangle that differs from the key colour in one colour.
void drawSilhouette(QImage& dest, QPoint at, const QImage& src, const QRect& from, QRgb key,
                    const QColor& colour);

// The picture with its key-coloured pixels transparent, and its silhouette: every other pixel in
// one colour. For drawing at a scale other than 1.
QImage keyedSprite(const QImage& src, QRgb key);
QImage silhouetteSprite(const QImage& src, QRgb key, const QColor& colour);

// The window shape an image gives: every pixel whose colour differs from the key colour.
QRegion shapeMask(const QImage& image, QRgb key);

} // namespace ImageOps
