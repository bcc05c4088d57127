#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QWidget;

// What the program's windows share in their looks: the faces that stand in for the design's
// fonts, the fonts, the colours and the icon.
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

// The windows' background, #AAAACC.
QColor windowColour();
// The background of text boxes and lists, #EEEEFF.
QColor boxColour();
// The text of a disabled control: dark enough to read (above 4.5:1) on the windows' background
// and the boxes', though not the black of the enabled text.
QColor disabledTextColour();
// Gives a window's palette that colour for the text of its disabled controls.
void useReadableDisabledText(QPalette& palette);
// A link's text, and a link's text under the pointer.
QColor linkColour();
QColor linkHoverColour();

// Gives a top-level window its fixed client size in twips, the window font, the background
// colour and the program's icon.
void applyWindowLook(QWidget* window, int widthTwips, int heightTwips);

} // namespace windowstyle
