#include "app/mmain.h"
#include "platform/qtdesktopservices.h"
#include "platform/windowstyle.h"
#include "runs/curlhttpclient.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(tavrinDesktopId());
    windowstyle::useStandInFaces();
    QtDesktopServices services;
    CurlHttpClient client;
    return Main(services, client);
}
