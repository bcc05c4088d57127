#pragma once

#include <QColor>
#include <QtGlobal>

class QPalette;

// A colour as the stored designs hold it: 0x00BBGGRR, or a system colour index with the top bit
// set, resolved through the palette when drawn so the button follows the desktop's theme.
using HostColor = quint32;

namespace HostColors {
constexpr HostColor ButtonFace = 0x8000000F;
constexpr HostColor GrayText = 0x80000011;
constexpr HostColor ButtonText = 0x80000012;
// As a key colour: take the key from a pixel of the picture instead.
constexpr HostColor FromPicture = 0xFFFFFFFF;
} // namespace HostColors

constexpr bool isSystemColor(HostColor c)
{
    return (c & 0x80000000u) != 0;
}

constexpr HostColor hostColorFromRgb(int r, int g, int b)
{
    return HostColor(r & 0xFF) | (HostColor(g & 0xFF) << 8) | (HostColor(b & 0xFF) << 16);
}

QColor toQColor(HostColor c, const QPalette& palette);
HostColor toHostColor(const QColor& c);
