// The program's start-up over the program folder given on the command line, for the tests of one
// window per list. It says "window" once its window is up, then minimises it and says "shown"
// each time a later start brings it back.
#include "app/frmmain.h"
#include "tests/support/programchild.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

class ShownWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange && !window->isMinimized()) {
            say("shown\n");
            QTimer::singleShot(0, window, &QWidget::showMinimized);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    return startAsTheProgram(argc, argv, [](frmMain& window) {
        window.showMinimized();
        window.installEventFilter(new ShownWatch(&window));
        say("window\n");
    });
}
