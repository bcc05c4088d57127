#pragma once

#include <QIcon>
#include <QList>

// The program's pictures, compiled in under ":/artwork/".
namespace artwork {

// The row images IconPlain, IconMatches and IconAlert, in that order (images 1 to 3 of the
// main window's image list).
QList<QIcon> rowImages();

// The binoculars, at 16 and 32 pixels, for the window captions.
QIcon windowIcon();

} // namespace artwork
