// The floor for the start-up figures: a Qt program that links Qt Widgets alone and shows a bare
// window of the main window's size. bench_startup launches it as it launches the installed
// program. With "--with-text" the window shows one line of text, which is the first use of the
// fonts that any window with words pays for.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(555, 459);
    if (argc > 1 && std::strcmp(argv[1], "--with-text") == 0)
        (new QLabel(QStringLiteral("Searches:"), &window))->move(16, 16);
    window.show();
    return app.exec();
}
