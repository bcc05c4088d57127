/*
 * Builds the program's icons from PNG files compiled in as resources, each size of a picture
 * coming from its own file.
 */
#include "artwork/artwork.h"

namespace artwork {

namespace {

// One picture at the sizes given, each from its own file "<base>-<size>.png".
QIcon pictureAt(const QString& base, std::initializer_list<int> sizes)
{
    QIcon icon;
    // Each file is registered for its own size, so Qt can choose by size. The binoculars, for
    // example, come from binoculars-16.png, binoculars-32.png and binoculars-64.png.
    for (int size : sizes)
        icon.addFile(QStringLiteral("%1-%2.png").arg(base).arg(size), QSize(size, size));
    return icon;
}

} // namespace

QList<QIcon> rowImages()
{
    return {pictureAt(QStringLiteral(":/artwork/rows/plain"), {16, 32}),
            pictureAt(QStringLiteral(":/artwork/rows/matches"), {16, 32}),
            pictureAt(QStringLiteral(":/artwork/rows/alert"), {16, 32})};
}

QIcon windowIcon()
{
    return pictureAt(QStringLiteral(":/artwork/window/binoculars"), {16, 32, 64});
}

QIcon trayIcon(bool fresh)
{
    return pictureAt(fresh ? QStringLiteral(":/artwork/tray/tray-new")
                           : QStringLiteral(":/artwork/tray/tray"),
                     {16, 22, 24, 32, 48});
}

} // namespace artwork
