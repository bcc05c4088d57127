#pragma once

#include "app/endsignals.h"

#include <QObject>
#include <functional>

class DesktopServices;
class HttpClient;
class frmMain;

// Start-up of the window, under a QApplication: decides once where the list lives (ListPlace),
// takes the list so that one window works on it, creates the main window and shows it, and runs
// on its events until the window closes. A start for a list whose window is open asks that
// window to show itself and ends; one for a list that a run without a window holds waits for the
// run to end first. `opened` runs once the window is shown; with minimized the window starts
// hidden in the tray, or minimised where there is none. The program ends when the window has
// closed for good, never with another window: a window that lives on in the tray is hidden, not
// closed. Returns the program's exit status.
int Main(DesktopServices& services, HttpClient& client,
         const std::function<void(frmMain&)>& opened = {}, bool minimized = false);

// The program's first step, window or not: a write past the user's file-size limit (ulimit -f)
// fails with EFBIG, which every save handles, rather than ending the program with the list half
// written. SIGXFSZ gets a handler that does nothing, not SIG_IGN: exec resets a handler, so the
// programs started from here (the browser) get the default back, where an ignored signal would
// stay ignored in them. One ignored when the program started stays ignored.
void catchFileSizeSignal();

// Made just before the application object, ended just after it. Where the program's own folder
// can't be named (locations::runningProgram()), says so on the standard error; and since Qt then
// takes the current folder for the program's and would load its plugins from there, whoever's
// folder that is, the application object is made in the root folder, which then leaves Qt's
// plugin folders, and the current folder comes back.
class UnknownProgramFolder {
public:
    UnknownProgramFolder();
    ~UnknownProgramFolder() { end(); }
    UnknownProgramFolder(const UnknownProgramFolder&) = delete;
    UnknownProgramFolder& operator=(const UnknownProgramFolder&) = delete;

    void end();

private:
    bool m_away = false;
    int m_currentFolder = -1;
};

// While it lives, SIGTERM, SIGINT and SIGHUP (EndSignals, as for --run-all) and the end of the
// desktop session end the program through the window's own closing path
// (frmMain::endUnattended): the list is written and a run under way ends, and the program with
// its window. A signal that was ignored when the program started (nohup, a background job of a
// shell) stays ignored.
class PoliteEnd : public QObject {
    Q_OBJECT

public:
    explicit PoliteEnd(frmMain& window);

private:
    EndSignals m_signals;
};
