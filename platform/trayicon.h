#pragma once

#include <QObject>
#include <QString>

class QIcon;
class QMenu;

// The program's icon in the desktop's tray: a tooltip, a menu, and a click on the icon itself.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The menu the icon opens; it stays the caller's and must outlive the icon.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setVisible(bool visible) = 0;

signals:
    // The icon itself was clicked (the menu opens by itself).
    void clicked();
};
