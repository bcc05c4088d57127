#pragma once

#include <QFont>

// What the program's windows share in their looks: the faces that stand in for the design's
// fonts, and the fonts themselves.
namespace windowstyle {

// Has one installed face stand in for each font name of the design, the same everywhere in the
// program: Liberation Sans for "Arial" (metric-compatible) and for "MS Sans Serif", Liberation
// Sans Narrow for "Arial Narrow". Every window calls it before it sets a font; the first call
// does the work.
void useStandInFaces();

// MS Sans Serif 8.25 point, the windows' own font.
QFont windowFont();
// Arial 9.75 point, the labels' font.
QFont labelFont();
// Arial Narrow in the window font's size, for a list whose longest entry the window font can't
// show whole at its designed width.
QFont narrowListFont();

} // namespace windowstyle
