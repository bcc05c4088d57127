#pragma once

#include <QString>

class DesktopServices;
class QWidget;

// The publisher's page that the promotional link opens.
inline const QString kHomePageAddress =
    QStringLiteral("http://www.larkfield-works.example/home.html?ebay");

// The address of the help page shipped with the program in the folder (a file:// address), which
// F1 and the Help link open; empty when the program has none.
QString helpPageAddress(const QString& programDir);

// Opens the address in the user's web browser; the outcome is not examined.
void OpenWebLink(DesktopServices& services, QWidget* window, const QString& address);

// Opens a search's result page as a double-click does: the stored address prepared for the
// browser, and only web pages (http, https), since a hand-edited list may hold anything.
void OpenSearchAddress(DesktopServices& services, QWidget* window, const QString& storedAddress);
