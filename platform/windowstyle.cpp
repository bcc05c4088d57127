/*
 * Builds the shared look of the program's windows from fixed fonts and colours. applyWindowLook
 * calls useStandInFaces first, so the design's font names resolve to installed faces before the
 * window font is set. useStandInFaces keeps its work in a function-local static, so only the first
 * call registers the substitutions. Twip sizes become pixels through twipsToPixels, which divides
 * by 15 and drops any remainder.
 */
#include "platform/windowstyle.h"

#include "artwork/artwork.h"
#include "platform/twips.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace windowstyle {

void useStandInFaces()
{
    // The lambda runs once, on the first call; C++ makes that initialisation happen only once even
    // if two threads call at the same time.
    static const bool done = [] {
        // DejaVu Sans, on nearly every desktop, stands in where Liberation is missing.
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"),
                                                             QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(
            QStringLiteral("Arial Narrow"),
            {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    Q_UNUSED(done);
}

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

QFont labelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    return font;
}

QFont narrowListFont()
{
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPointSizeF(8.25);
    return font;
}

QColor windowColour()
{
    return QColor(0xAA, 0xAA, 0xCC);
}

QColor boxColour()
{
    return QColor(0xEE, 0xEE, 0xFF);
}

QColor disabledTextColour()
{
    // 4.9:1 on #AAAACC, 9.6:1 on #EEEEFF.
    return QColor(0x3A, 0x3A, 0x4E);
}

void useReadableDisabledText(QPalette& palette)
{
    // Only the Disabled group changes; active and inactive text keeps the palette's own colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledTextColour());
}

QColor linkColour()
{
    return QColor(0x00, 0x00, 0xFF);
}

QColor linkHoverColour()
{
    return QColor(0xFF, 0x00, 0x00);
}

void applyWindowLook(QWidget* window, int widthTwips, int heightTwips)
{
    useStandInFaces();
    // For example, 4800 by 3600 twips gives a fixed 320 by 240 pixels, and 4810 twips also gives
    // 320.
    window->setFixedSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    window->setFont(windowFont());
    // The window's current palette is changed and set back, so every role except Window keeps its
    // value.
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, windowColour());
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->setWindowIcon(artwork::windowIcon());
}

} // namespace windowstyle
