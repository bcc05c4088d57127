#pragma once

#include "platform/trayicon.h"

#include <QSystemTrayIcon>

// The tray icon on QSystemTrayIcon, with the program's icon.
class QtTrayIcon : public TrayIcon {
    Q_OBJECT

public:
    explicit QtTrayIcon(QObject* parent = nullptr);

    void setMenu(QMenu* menu) override;
    void setToolTip(const QString& text) override;
    void setVisible(bool visible) override;

private:
    QSystemTrayIcon m_icon;
};
