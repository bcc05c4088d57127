#include "app/frmmain.h"
#include "app/mmain.h"
#include "platform/qtdesktopservices.h"
#include "platform/windowstyle.h"
#include "runs/lazyhttpclient.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(tavrinDesktopId());
    windowstyle::useStandInFaces();
    QtDesktopServices services;
    LazyHttpClient client;
    std::unique_ptr<frmMain> window(Main(services, client));
    PoliteEnd politeEnd(*window);
    return app.exec();
}
