#include "platform/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The default action (picking the notification itself) and the one button.
const QString kDefaultAction = QStringLiteral("default");
const QString kOpenAction = QStringLiteral("open");

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, const QString& appName,
                                 const QString& iconName, QObject* parent)
    : QObject(parent), m_bus(bus), m_appName(appName), m_iconName(iconName)
{}

void DesktopNotifier::notify(const QString& tag, const QString& summary, const QString& body,
                             std::function<void()> onOpen)
{
    if (!m_bus.isConnected())
        return;
    if (!m_listening) {
        // Any sender: a server's signals come from its unique name, and asking the bus which
        // one that is would be a call to wait for. The ids tell our notifications apart.
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onClosed(uint, uint)));
        m_listening = true;
    }
    Notice notice{summary, body, std::move(onOpen)};
    Posted& posted = m_posted[tag];
    if (posted.calling) {
        posted.next = std::move(notice);
        return;
    }
    send(tag, std::move(notice));
}

void DesktopNotifier::send(const QString& tag, Notice notice)
{
    Posted& posted = m_posted[tag];
    posted.calling = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QStringList actions{kDefaultAction, tr("Open"), kOpenAction, tr("Open")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_iconName}};
    call << m_appName << posted.id << m_iconName << notice.summary << notice.body << actions
         << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, tag, onOpen = std::move(notice.onOpen)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                const uint id = reply.isValid() ? reply.value() : 0;
                Posted& posted = m_posted[tag];
                posted.calling = false;
                if (id != 0) {
                    if (posted.id != 0 && posted.id != id)
                        m_onOpen.remove(posted.id);
                    posted.id = id;
                    m_onOpen.insert(id, onOpen);
                }
                std::optional<Notice> next = std::move(posted.next);
                posted.next.reset();
                if (next)
                    send(tag, std::move(*next));
                emit answered(tag, id);
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != kDefaultAction && actionKey != kOpenAction)
        return;
    // A copy: what it runs may post again and change the table.
    const std::function<void()> onOpen = m_onOpen.value(id);
    if (onOpen)
        onOpen();
}

void DesktopNotifier::onClosed(uint id, uint)
{
    m_onOpen.remove(id);
    for (Posted& posted : m_posted) {
        if (posted.id == id)
            posted.id = 0;
    }
}
