#pragma once

#include "platform/trayicon.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QStringList>

// A tray icon that only records what it is told; click() is a click on the icon.
class FakeTrayIcon : public TrayIcon {
    Q_OBJECT

public:
    using TrayIcon::TrayIcon;

    void setMenu(QMenu* menu) override { this->menu = menu; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setIcon(const QIcon& shown) override { icon = shown; }
    void setVisible(bool on) override { visible = on; }

    void click() { emit clicked(); }
    // The menu's item with this text (mnemonics ignored), or none.
    QAction* item(const QString& text) const;
    // Its items' texts, separators as "-".
    QStringList items() const;

    QPointer<QMenu> menu;
    QString toolTip;
    QIcon icon;
    bool visible = false;
};
