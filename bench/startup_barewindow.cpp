// The floor for the start-up figures: a Qt program that links Qt Widgets alone and shows a bare
// window of the main window's size. bench_startup launches it as it launches the installed
// program.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(555, 459);
    window.show();
    return app.exec();
}
