#pragma once

#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"

#include <QList>
#include <QWidget>

// The buttons that the scaled-drawing test draws at two pixel ratios: a skinned one from the main
// window's design, and one with 3-D edges.
struct ScaledButtons {
    QWidget window;
    ButtonEx* skinned;
    ButtonEx* edged;
    ScaledButtons()
    {
        skinned = new ButtonEx(&window);
        skinned->setObjectName(QStringLiteral("bAdd"));
        readButtonDesign(&window, QStringLiteral(":/design/frmMain"));
        edged = new ButtonEx(&window);
        edged->setObjectName(QStringLiteral("edged"));
        edged->resize(80, 24);
        edged->setCaption(QStringLiteral("Execute"));
    }
    QList<ButtonEx*> all() const { return {skinned, edged}; }
};
