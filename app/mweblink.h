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
