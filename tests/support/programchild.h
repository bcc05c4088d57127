#pragma once

// The start-up of the tests' children that start as the program does, each over the program
// folder its test names as the first argument, and then do what their test needs of the window.

#include "app/mmain.h"
#include "platform/windowstyle.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/folderservices.h"

#include <QApplication>
#include <functional>

#include <signal.h>
#include <sys/prctl.h>

// main() of such a child: `opened` runs once the window is shown. Links tavrin_app and
// tavrin_curl.
inline int startAsTheProgram(int argc, char* argv[], const std::function<void(frmMain&)>& opened)
{
    // Never outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    catchFileSizeSignal();
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // As main does.
    windowstyle::useStandInFaces();
    FolderServices services(QString::fromLocal8Bit(argv[1]));
    CurlHttpClient client;
    return Main(services, client, opened);
}
