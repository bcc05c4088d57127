#pragma once

#include <QString>

class DesktopServices;
class QWidget;

// The publisher's pages that the main window's links open.
inline const QString kHomePageAddress =
    QStringLiteral("http://www.larkfield-works.example/home.html?ebay");
inline const QString kHelpPageAddress =
    QStringLiteral("http://www.larkfield-works.example/TavrinHelp.html");

// Opens the address in the user's web browser; the outcome is not examined.
void OpenWebLink(DesktopServices& services, QWidget* window, const QString& address);

// Opens a search's result page as a double-click does: the stored address prepared for the
// browser, and only web pages (http, https), since a hand-edited list may hold anything.
void OpenSearchAddress(DesktopServices& services, QWidget* window, const QString& storedAddress);
