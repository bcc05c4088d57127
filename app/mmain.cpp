#include "app/mmain.h"

#include "app/desktoppresence.h"
#include "app/frmmain.h"
#include "app/listplace.h"
#include "app/singleinstance.h"
#include "platform/locations.h"

#include <QDir>
#include <QGuiApplication>
#include <QSessionManager>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

extern "C" void onFileSizeSignal(int)
{}

void tell(const QString& text)
{
    std::fprintf(stderr, "Tavrin: %s\n", qPrintable(text));
}

} // namespace

void catchFileSizeSignal()
{
    struct sigaction before = {};
    if (::sigaction(SIGXFSZ, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = onFileSizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

UnknownProgramFolder::UnknownProgramFolder()
{
    const locations::ProgramFile& program = locations::runningProgram();
    if (!program.folder.isEmpty())
        return;
    tell(QStringLiteral("%1; nothing beside the program is used: no fetch plugin is loaded, and "
                        "the list is in the user's data folder")
             .arg(program.problem));
    m_currentFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    m_away = ::chdir("/") == 0;
}

void UnknownProgramFolder::end()
{
    if (m_away) {
        // Qt names its plugin folders once, the program's among them: the root stands for it.
        QCoreApplication::libraryPaths();
        QCoreApplication::removeLibraryPath(QStringLiteral("/"));
        if (m_currentFolder >= 0) {
            [[maybe_unused]] const int back = ::fchdir(m_currentFolder);
        }
        m_away = false;
    }
    if (m_currentFolder >= 0)
        ::close(m_currentFolder);
    m_currentFolder = -1;
}

int Main(DesktopServices& services, HttpClient& client, const std::function<void(frmMain&)>& opened,
         bool minimized)
{
    using namespace singleinstance;
    const ListPlace place = ListPlace::decide(services);
    const QString list = QDir::toNativeSeparators(place.listFile);
    ListLock lock(place.listFile);
    const WindowClaim claim = claimForWindow(lock, [&list](const Holder& holder) {
        tell(QStringLiteral("waiting for %1 to finish with %2").arg(holder.describe(), list));
    });
    if (claim == WindowClaim::Shown)
        return 0;
    if (claim == WindowClaim::Unanswered) {
        tell(QStringLiteral("%1 is open in %2, which doesn't answer")
                 .arg(list, lock.holder().describe()));
        return 1;
    }
    if (!lock.isTaken())
        tell(QStringLiteral("another Tavrin could open %1 too: %2").arg(list, lock.problem()));
    // Listening before the window exists: a request meanwhile waits in the socket.
    ShowRequests requests(lock);
    // Deleted once the event loop has ended, so a run still on the stack when the window closes
    // never finds it gone.
    const auto window = std::make_unique<frmMain>(services, client, place);
    QObject::connect(&requests, &ShowRequests::showRequested, &window->presence(),
                     &DesktopPresence::showYourself);
    // Closing the Settings or a History window while the main one is hidden in the tray must not
    // end the program unsaved: it ends after the main window's own close, which saves.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(window.get(), &frmMain::closed, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    PoliteEnd politeEnd(*window);
    window->presence().showAtStart(minimized);
    if (opened)
        opened(*window);
    return QCoreApplication::exec();
}

PoliteEnd::PoliteEnd(frmMain& window)
{
    // The program ends with its last window, as after Exit.
    connect(&m_signals, &EndSignals::received, this, [&window] { window.endUnattended(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [&window](QSessionManager&) { window.endUnattended(); });
    }
}
