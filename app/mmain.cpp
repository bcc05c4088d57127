#include "mmain.h"

#include "frmmain.h"

frmMain* Main(DesktopServices& services)
{
    auto* window = new frmMain(services);
    window->show();
    return window;
}
