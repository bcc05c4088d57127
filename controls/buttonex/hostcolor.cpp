#include "controls/buttonex/hostcolor.h"

#include <QPalette>

QColor toQColor(HostColor c, const QPalette& p)
{
    if (!isSystemColor(c))
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    switch (c & 0xFF) {
    case 1:  // desktop
    case 4:  // menu
    case 12: // application workspace
        return p.color(QPalette::Window);
    case 2:  // active caption
    case 10: // active border
    case 13: // highlight
        return p.color(QPalette::Highlight);
    case 3:  // inactive caption
    case 11: // inactive border
        return p.color(QPalette::Mid);
    case 5: // window
        return p.color(QPalette::Base);
    case 6: // window frame
        return Qt::black;
    case 7: // menu text
    case 8: // window text
        return p.color(QPalette::WindowText);
    case 9:  // caption text
    case 14: // highlight text
        return p.color(QPalette::HighlightedText);
    case 15: // button face
        return p.color(QPalette::Button);
    case 16: // button shadow
        return p.color(QPalette::Dark);
    case 17: // grey text
        return p.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return p.color(QPalette::ButtonText);
    case 19: // inactive caption text
        return p.color(QPalette::Disabled, QPalette::WindowText);
    case 20: // 3-D highlight
        return p.color(QPalette::Light);
    case 21: // 3-D dark shadow
        return p.color(QPalette::Shadow);
    case 22: // 3-D light
        return p.color(QPalette::Midlight);
    case 23: // tooltip text
        return p.color(QPalette::ToolTipText);
    case 24: // tooltip background
        return p.color(QPalette::ToolTipBase);
    default:
        return p.color(QPalette::Button);
    }
}

HostColor toHostColor(const QColor& c)
{
    return hostColorFromRgb(c.red(), c.green(), c.blue());
}
