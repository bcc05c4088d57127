/*
 * Posts notifications to the freedesktop notification server over D-Bus without ever blocking.
 * notify subscribes once to the server's action and close signals, then either sends at once or,
 * while a call for the same tag is under way, parks the newest notice in that tag's Posted entry.
 * Each answer records the server's unique name and number as the tag's shown notification and maps
 * that pair to its onOpen in m_onOpen. It then sends the parked notice, which passes the shown
 * number so that it takes the old one's place. Action and close signals look up or drop entries by
 * that same pair.
 */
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
                                 const QString& iconName, QObject* parent, int callTimeoutMs)
    : QObject(parent), m_bus(bus), m_appName(appName), m_iconName(iconName),
      m_callTimeoutMs(callTimeoutMs)
{}

void DesktopNotifier::notify(const QString& tag, const QString& summary, const QString& body,
                             std::function<void()> onOpen)
{
    // Without a connection nothing is subscribed, sent or recorded, and onOpen is dropped.
    if (!m_bus.isConnected())
        return;
    if (!m_listening) {
        // Any sender here, since asking the bus who owns the service would be a call to wait
        // for; each signal is checked against the unique name that answered the notification,
        // so no other program on the bus can open pages or forget notifications.
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onClosed(uint, uint, QDBusMessage)));
        m_listening = true;
    }
    Notice notice{summary, body, std::move(onOpen)};
    Posted& posted = m_posted[tag];
    // Only one call per tag runs at a time, because the next one needs this one's number to
    // replace it. A later notice overwrites one that already waits, so three quick notices for a
    // tag send the first and the third.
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
    // These follow the Notify method's arguments in order. The second is the number to replace: 0
    // while the tag has nothing shown, so the server makes a new one. The final -1 leaves how long
    // it shows to the server.
    call << m_appName << posted.shown.second << m_iconName << notice.summary << notice.body
         << actions << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, tag, onOpen = std::move(notice.onOpen)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                // No valid reply (no server, an error, the timeout) gives 0. The tag's shown
                // notification and its onOpen then stay as they were.
                const uint id = reply.isValid() ? reply.value() : 0;
                Posted& posted = m_posted[tag];
                posted.calling = false;
                if (id != 0) {
                    const Shown shown{reply.reply().service(), id};
                    // A different sender or number means the old entry is no longer the one on
                    // screen, so its onOpen goes. The same pair is simply overwritten by the
                    // insert below.
                    if (posted.shown.second != 0 && posted.shown != shown)
                        m_onOpen.remove(posted.shown);
                    posted.shown = shown;
                    m_onOpen.insert(shown, onOpen);
                }
                // Taken out and reset before send, because send takes a fresh reference into
                // m_posted and marks the tag as calling again.
                std::optional<Notice> next = std::move(posted.next);
                posted.next.reset();
                if (next)
                    send(tag, std::move(*next));
                emit answered(tag, id);
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& signal)
{
    if (actionKey != kDefaultAction && actionKey != kOpenAction)
        return;
    // A copy: what it runs may post again and change the table.
    const std::function<void()> onOpen = m_onOpen.value({signal.service(), id});
    // The key includes the signal's sender, so a signal from a name that never answered a Notify
    // finds no entry and runs nothing.
    if (onOpen)
        onOpen();
}

void DesktopNotifier::onClosed(uint id, uint, const QDBusMessage& signal)
{
    const Shown shown{signal.service(), id};
    m_onOpen.remove(shown);
    // Every tag is checked, because the closed pair is known only by value. It is cleared to
    // number 0 so that the tag's next notice is sent as a new one.
    for (Posted& posted : m_posted) {
        if (posted.shown == shown)
            posted.shown = {QString(), 0};
    }
}
