#include "app/mweblink.h"

#include "platform/desktopservices.h"

void OpenWebLink(DesktopServices& services, QWidget* window, const QString& address)
{
    services.OpenAddress(window, QStringLiteral("open"), address, SW_SHOWNORMAL);
}
