#pragma once

#include "platform/trayicon.h"

#include <QSystemTrayIcon>

// The tray icon on QSystemTrayIcon, the plain tray picture until told otherwise. The
// QSystemTrayIcon is its child.
class QtTrayIcon : public TrayIcon {
    Q_OBJECT

public:
    explicit QtTrayIcon(QObject* parent = nullptr);

    void setMenu(QMenu* menu) override;
    void setToolTip(const QString& text) override;
    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;

private:
    QSystemTrayIcon m_icon{this};
};
