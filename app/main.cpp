#include "app/commandline.h"
#include "app/mmain.h"
#include "app/runall.h"
#include "platform/consoleservices.h"
#include "platform/qtdesktopservices.h"
#include "platform/windowstyle.h"
#include "runs/lazyhttpclient.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    catchFileSizeSignal();
    // Read before any window exists: what the command line answers by itself needs no display.
    CommandLine commandLine;
    const CommandLine::Action action = commandLine.parse(CommandLine::arguments(argc, argv));
    if (action == CommandLine::Action::RunAll) {
        // No display and no session bus: nothing here makes a window or shows one.
        UnknownProgramFolder unknownFolder;
        QCoreApplication app(argc, argv);
        unknownFolder.end();
        ConsoleServices services;
        LazyHttpClient client;
        return runall::run(services, client,
                           commandLine.json() ? runall::Output::Json : runall::Output::Lines,
                           stdout, stderr);
    }
    if (action != CommandLine::Action::OpenWindow) {
        QCoreApplication app(argc, argv);
        return commandLine.answer(action);
    }

    UnknownProgramFolder unknownFolder;
    QApplication app(argc, argv);
    unknownFolder.end();
    // The name the tray's host shows for the icon, and the window class; the settings and the
    // folders name Tavrin themselves.
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(tavrinDesktopId());
    windowstyle::useStandInFaces();
    QtDesktopServices services;
    LazyHttpClient client;
    return Main(services, client, {}, commandLine.minimized());
}
