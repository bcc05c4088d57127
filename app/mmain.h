#pragma once

#include <QObject>

class DesktopServices;
class HttpClient;
class QSocketNotifier;
class frmMain;

// Start-up: creates the main window and shows it. The program then runs on its events until
// the window closes; the caller owns the window and deletes it once the event loop has ended, so
// a run still on the stack when the window closes never finds it gone.
frmMain* Main(DesktopServices& services, HttpClient& client);

// While it lives, SIGTERM, SIGINT and SIGHUP and the end of the desktop session end the program
// through the window's own closing path (frmMain::endUnattended): the list is written and a run
// under way ends, and the program with its window. One at a time. A signal that was ignored when
// the program started (nohup, a background job of a shell) stays ignored.
class PoliteEnd : public QObject {
    Q_OBJECT

public:
    explicit PoliteEnd(frmMain& window);
    ~PoliteEnd() override;

private:
    void end();

    frmMain& m_window;
    QSocketNotifier* m_notifier = nullptr;
};
