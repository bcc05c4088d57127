#include "artwork/artwork.h"

namespace artwork {

QList<QIcon> rowImages()
{
    return {QIcon(QStringLiteral(":/artwork/rows/plain.png")),
            QIcon(QStringLiteral(":/artwork/rows/matches.png")),
            QIcon(QStringLiteral(":/artwork/rows/alert.png"))};
}

QIcon windowIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/artwork/icons/binoculars-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/artwork/icons/binoculars-32.png"), QSize(32, 32));
    return icon;
}

} // namespace artwork
