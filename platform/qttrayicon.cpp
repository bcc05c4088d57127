/*
 * Adapts QSystemTrayIcon to TrayIcon: each setter passes straight to the member icon, and only a
 * plain click becomes clicked.
 */
#include "platform/qttrayicon.h"

#include "artwork/artwork.h"

QtTrayIcon::QtTrayIcon(QObject* parent) : TrayIcon(parent)
{
    m_icon.setIcon(artwork::trayIcon(false));
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is the plain click, so a context-menu request or a double or middle
                // click emits nothing.
                if (reason == QSystemTrayIcon::Trigger)
                    emit clicked();
            });
}

void QtTrayIcon::setMenu(QMenu* menu)
{
    m_icon.setContextMenu(menu);
}

void QtTrayIcon::setToolTip(const QString& text)
{
    m_icon.setToolTip(text);
}

void QtTrayIcon::setIcon(const QIcon& icon)
{
    m_icon.setIcon(icon);
}

void QtTrayIcon::setVisible(bool visible)
{
    m_icon.setVisible(visible);
}
