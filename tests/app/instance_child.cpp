// The program's start-up over the program folder given on the command line, for the tests of one
// window per list. It says "window" once its window is up, then minimises it and says "shown"
// each time a later start brings it back.
#include "app/frmmain.h"
#include "app/mmain.h"
#include "platform/qtdesktopservices.h"
#include "platform/windowstyle.h"
#include "runs/curl/curlhttpclient.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>

namespace {

// The desktop services with the program's folder moved to the test's.
class FolderServices : public QtDesktopServices {
public:
    explicit FolderServices(QString folder) : m_folder(std::move(folder)) {}
    AppIdentity Identity() override
    {
        AppIdentity id = QtDesktopServices::Identity();
        id.directory = m_folder;
        return id;
    }

private:
    QString m_folder;
};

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
    // Never outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // As main does.
    windowstyle::useStandInFaces();
    FolderServices services(QString::fromLocal8Bit(argv[1]));
    CurlHttpClient client;
    ShownWatch watch;
    return Main(services, client, [&watch](frmMain& window) {
        window.showMinimized();
        window.installEventFilter(&watch);
        say("window\n");
    });
}
