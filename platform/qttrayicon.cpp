#include "platform/qttrayicon.h"

#include "artwork/artwork.h"

QtTrayIcon::QtTrayIcon(QObject* parent) : TrayIcon(parent)
{
    m_icon.setIcon(artwork::windowIcon());
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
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

void QtTrayIcon::setVisible(bool visible)
{
    m_icon.setVisible(visible);
}
