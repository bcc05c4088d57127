#include "app/mmain.h"

#include "app/frmmain.h"

frmMain* Main(DesktopServices& services, HttpClient& client)
{
    auto* window = new frmMain(services, client);
    window->show();
    return window;
}
