#pragma once

#include <QString>

class DesktopServices;
class frmMain;

// Paste (Ctrl+V, and the list's menu): a marketplace search address copied from a browser's
// address bar becomes a new search. The criteria window opens filled from it, named after its
// words and keeping the form the address has, and its Save appends the search as Add does. Any
// other text says what Tavrin takes, and nothing else happens.
void pasteSearch(frmMain& window, DesktopServices& services, const QString& clipboardText);

// What the user is told when the clipboard holds no search address.
QString notASearchMessage();
