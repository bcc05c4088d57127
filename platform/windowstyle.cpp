#include "platform/windowstyle.h"

#include <QStringList>

namespace windowstyle {

void useStandInFaces()
{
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

} // namespace windowstyle
