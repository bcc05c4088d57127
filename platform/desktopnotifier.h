#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Desktop notifications through org.freedesktop.Notifications on a D-Bus connection. Calls are
// asynchronous: the window never waits for the notification server, and without a bus or a
// server nothing shows and nothing fails.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // appName and iconName (a themed icon, the desktop entry's name) go with every notification.
    DesktopNotifier(const QDBusConnection& bus, const QString& appName, const QString& iconName,
                    QObject* parent = nullptr);

    // Posts a notification with an "Open" action; the one posted before under the same tag is
    // replaced. onOpen runs when the user picks the notification or its action.
    void notify(const QString& tag, const QString& summary, const QString& body,
                std::function<void()> onOpen);

    // How long the server may take to answer; a late answer only loses the replacement.
    static constexpr int kCallTimeoutMs = 3000;

signals:
    // The server's answer to a notification of the tag: its number, or 0 when none was shown
    // (no server, an error, or no answer in time).
    void answered(const QString& tag, uint id);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    struct Notice {
        QString summary;
        QString body;
        std::function<void()> onOpen;
    };
    // The server's number of the tag's notification (0: none yet), and the notice that waits
    // while a call for the tag is under way, so that it can replace the one the call posts.
    struct Posted {
        uint id = 0;
        bool calling = false;
        std::optional<Notice> next;
    };

    void send(const QString& tag, Notice notice);

    QDBusConnection m_bus;
    QString m_appName;
    QString m_iconName;
    bool m_listening = false;
    QHash<QString, Posted> m_posted;
    QHash<uint, std::function<void()>> m_onOpen;
};
