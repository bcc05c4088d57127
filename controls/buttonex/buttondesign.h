#pragma once

#include "controls/buttonex/propertybag.h"

#include <QList>
#include <QString>
#include <functional>

class QIODevice;
class QWidget;

// The stored settings of one button of a window's design, under the button's objectName.
struct ButtonDesign {
    QString name;
    PropertyBag bag;
};

// Reads a window's button design text:
//
//     [bAdd]
//     _extentx = 1455
//     caption = "Add"
//     font = font("MS Sans Serif", 8.25, 400, 0, 0, 0, 0)
//     skinup = picture("skin55-up.bmp")
//
// Values are whole numbers, quoted texts (\" and \\ escaped), fonts (face, points, weight,
// italic, underline, strikethrough, character set) and pictures named by file, whose bytes
// loadPicture returns (once a file: the buttons that name it share the picture). Lines that do
// not parse are skipped and named in *errors.
QList<ButtonDesign> parseButtonDesign(QIODevice& in,
                                      const std::function<QByteArray(const QString&)>& loadPicture,
                                      QStringList* errors = nullptr);

// What a window calls when it loads: reads resourcePath + "/buttons" (pictures from the same
// folder) and runs the read-settings path of each child ButtonEx named there, after giving it
// its stored extent. Returns how many buttons were read; a missing design reads none.
int readButtonDesign(QWidget* window, const QString& resourcePath);
