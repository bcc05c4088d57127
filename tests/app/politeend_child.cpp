// The program's start-up over the program folder given on the command line, for the test that
// ends it with signals: it deletes the first search, says "running", and runs all the others.
#include "app/frmmain.h"
#include "app/mmain.h"
#include "list/searchlistmodel.h"
#include "platform/qtdesktopservices.h"
#include "platform/windowstyle.h"
#include "runs/curl/curlhttpclient.h"

#include <QApplication>
#include <QTimer>
#include <QTreeView>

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
    return Main(services, client, [](frmMain& window) {
        QTimer::singleShot(0, &window, [&window] {
            if (window.model()->rowCount() > 0) {
                window.list()->setCurrentIndex(window.model()->index(0, 0));
                window.DeleteSelected();
            }
            std::fputs("running\n", stdout);
            std::fflush(stdout);
            window.ExecuteAll();
        });
    });
}
