// Draws the test's buttons in a program of its own, where the screen's pixel ratio is whatever
// the environment makes it (QT_SCALE_FACTOR), and saves each button's image as <folder>/<name>.png.
#include "tests/buttonex/scaledbuttons.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    ScaledButtons buttons;
    for (ButtonEx* b : buttons.all()) {
        const QImage image = b->image();
        std::printf("%s %g\n", qPrintable(b->objectName()), image.devicePixelRatio());
        if (!image.save(folder + u'/' + b->objectName() + QStringLiteral(".png")))
            return 1;
    }
    return 0;
}
