// Draws the test's buttons in a program of its own, where the screen's pixel ratio is whatever
// the environment makes it (QT_SCALE_FACTOR), and saves each button's image as <folder>/<name>.png.
// With "outline" after the folder: the main window's buttons, each as <name>-rest.png,
// <name>-bare.png (no caption) and <name>-tabbed.png (focused by Tab).
#include "tests/buttonex/scaledbuttons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

namespace {

int outlines(const QString& folder)
{
    MainButtons buttons;
    buttons.window.show();
    buttons.window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!buttons.window.isActiveWindow() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!buttons.window.isActiveWindow())
        return 3;
    const auto save = [&](ButtonEx* b, const char* kind) {
        const QImage image = b->image();
        return image.save(folder + u'/' + b->objectName() + u'-' + QLatin1String(kind) +
                          QStringLiteral(".png"));
    };
    for (ButtonEx* b : std::as_const(buttons.all)) {
        // The window gives the first button the focus when it comes to the front.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        if (!save(b, "rest"))
            return 1;
        const QString caption = b->Caption();
        b->setCaption(QString());
        if (!save(b, "bare"))
            return 1;
        b->setCaption(caption);
        // As the window's focus chain hands it on at a Tab.
        b->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != b || !save(b, "tabbed"))
            return 1;
        std::printf("%s %g\n", qPrintable(b->objectName()), b->image().devicePixelRatio());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "outline") == 0))
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (argc == 3)
        return outlines(folder);
    ScaledButtons buttons;
    for (ButtonEx* b : buttons.all()) {
        const QImage image = b->image();
        std::printf("%s %g\n", qPrintable(b->objectName()), image.devicePixelRatio());
        if (!image.save(folder + u'/' + b->objectName() + QStringLiteral(".png")))
            return 1;
    }
    return 0;
}
