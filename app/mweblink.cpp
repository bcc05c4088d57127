/*
 * Hands addresses to the desktop's browser through DesktopServices::OpenAddress: the publisher's
 * and help links as given, and a stored search only after PrepareAddress and a check that its
 * scheme is http or https.
 */
#include "app/mweblink.h"

#include "platform/desktopservices.h"
#include "platform/locations.h"
#include "runs/mstuff.h"

#include <QUrl>

void OpenWebLink(DesktopServices& services, QWidget* window, const QString& address)
{
    services.OpenAddress(window, QStringLiteral("open"), address, SW_SHOWNORMAL);
}

QString helpPageAddress(const QString& programDir)
{
    const QString page = locations::helpPage(programDir);
    return page.isEmpty() ? QString() : QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
}

void OpenSearchAddress(DesktopServices& services, QWidget* window, const QString& storedAddress)
{
    const QString address = PrepareAddress(storedAddress);
    const QString scheme = QUrl(address).scheme();
    // Any other scheme, or none, opens nothing and says nothing.
    if (scheme != u"http" && scheme != u"https")
        return;
    services.OpenAddress(window, QStringLiteral("open"), address, SW_HIDE);
}
