#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// A D-Bus bus of the test's own: a dbus-daemon with a configuration of ours, which starts no
// services by itself, so a notification server is there only when the test registers one.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not start (say dbus-daemon is not installed).
    QString address() const { return m_address; }
    // A new connection to the bus under a name of its own.
    QDBusConnection connect();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// A notification server (org.freedesktop.Notifications) on a bus: records every call, keeps the
// notifications on screen, answers with a new number or the one replaced (at once, late, or
// never, as the test sets), and sends the signals a real server sends.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
        // The number it answered.
        uint id;
    };

    explicit NotificationServer(QDBusConnection bus);
    ~NotificationServer() override;
    // False when the bus would not give it the service's name.
    bool isRegistered() const { return m_registered; }

    QList<Call> calls;
    // The notifications on screen by number: a call replaces the one it names while that one is
    // on screen, and shows a new one otherwise.
    QMap<uint, Call> shown;

    // How long Notify takes to answer, in milliseconds; negative: it never answers (it shows the
    // notification all the same, as a server that hangs after drawing would).
    int answerDelayMs = 0;

    // As the user's click on an action, or the closing of a notification, would.
    void invokeAction(uint id, const QString& key) { emit ActionInvoked(id, key); }
    void close(uint id)
    {
        shown.remove(id);
        emit NotificationClosed(id, 2);
    }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_lastId = 0;
};
