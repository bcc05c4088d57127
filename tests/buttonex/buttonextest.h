#pragma once

#include "controls/buttonex/buttonex.h"

#include <QFile>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QStringList>

// Shared by the button's tests.
namespace ButtonExTest {

inline QImage skin(const QString& name)
{
    return QImage(QStringLiteral(":/design/frmMain/") + name).convertToFormat(QImage::Format_RGB32);
}

inline PictureRef skinPicture(const QString& name)
{
    QFile f(QStringLiteral(":/design/frmMain/") + name);
    f.open(QIODevice::ReadOnly);
    return PictureRef::fromData(f.readAll());
}

// The bounding box of the pixels where two images of one size differ.
inline QRect differenceBox(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                box |= QRect(col, row, 1, 1);
    return box;
}

// The bounding box of the pixels whose colour is exactly c.
inline QRect colourBox(const QImage& image, QRgb c)
{
    QRect box;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col)
            if ((image.pixel(col, row) & RGB_MASK) == (c & RGB_MASK) &&
                qAlpha(image.pixel(col, row)))
                box |= QRect(col, row, 1, 1);
    return box;
}

// A palette whose 3-D colours are all different, so each ring shows which one it took.
inline QPalette ringPalette()
{
    QPalette p;
    p.setColor(QPalette::Button, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xF0));
    p.setColor(QPalette::Midlight, QColor(0xD0, 0xD0, 0xC0));
    p.setColor(QPalette::Dark, QColor(0x50, 0x50, 0x60));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x20));
    p.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0x00));
    return p;
}

// Records the button's events by name, in order.
class EventLog : public QObject {
public:
    explicit EventLog(ButtonEx* b)
    {
        connect(b, &ButtonEx::Click, this, [this] { names << QStringLiteral("Click"); });
        connect(b, &ButtonEx::MouseEnter, this, [this] { names << QStringLiteral("MouseEnter"); });
        connect(b, &ButtonEx::MouseExit, this, [this] { names << QStringLiteral("MouseExit"); });
        connect(b, &ButtonEx::MouseMove, this, [this] { names << QStringLiteral("MouseMove"); });
        connect(b, &ButtonEx::MouseDown, this, [this] { names << QStringLiteral("MouseDown"); });
        connect(b, &ButtonEx::MouseUp, this, [this] { names << QStringLiteral("MouseUp"); });
        connect(b, &ButtonEx::KeyDown, this, [this] { names << QStringLiteral("KeyDown"); });
        connect(b, &ButtonEx::KeyPress, this, [this] { names << QStringLiteral("KeyPress"); });
        connect(b, &ButtonEx::KeyUp, this, [this] { names << QStringLiteral("KeyUp"); });
        connect(b, &ButtonEx::Resize, this, [this] { names << QStringLiteral("Resize"); });
    }
    // The names recorded since the last call.
    QStringList take()
    {
        QStringList out = names;
        names.clear();
        return out;
    }
    QStringList names;
};

} // namespace ButtonExTest
