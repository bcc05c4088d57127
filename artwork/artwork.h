#pragma once

#include <QIcon>
#include <QList>

// The program's pictures, compiled in under ":/artwork/".
namespace artwork {

// The row images IconPlain, IconMatches and IconAlert, in that order (images 1 to 3 of the
// main window's image list): 16 pixels, and 32 for a screen at twice the scale.
QList<QIcon> rowImages();

// The binoculars for the window captions: 16 and 32 pixels, and 32 and 64 at twice the scale.
QIcon windowIcon();

// The tray's icon, plain or with the dot that says some search has items new since the user
// looked: 16, 22, 24, 32 and 48 pixels, the sizes that trays ask for.
QIcon trayIcon(bool fresh);

} // namespace artwork
