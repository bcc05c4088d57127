#pragma once

#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"

#include <QList>
#include <QStringList>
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

// Every button of the main window's design, side by side in a window, for the keyboard outline.
struct MainButtons {
    QWidget window;
    QList<ButtonEx*> all;
    MainButtons()
    {
        const QStringList names{"bAdd",      "ButtonEx2", "ButtonEx3", "ButtonEx4",
                                "ButtonEx5", "ButtonEx6", "bAuto"};
        for (const QString& name : names) {
            auto* b = new ButtonEx(&window);
            b->setObjectName(name);
            all << b;
        }
        readButtonDesign(&window, QStringLiteral(":/design/frmMain"));
        int x = 0;
        for (ButtonEx* b : std::as_const(all)) {
            b->move(x, 0);
            x += b->width() + 4;
        }
        window.resize(x, 60);
    }
};
