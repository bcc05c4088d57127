#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QDBusMessage;

// Desktop notifications through org.freedesktop.Notifications on a D-Bus connection. Calls are
// asynchronous: the window never waits for the notification server, and without a bus or a
// server nothing shows and nothing fails.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // How long the server may take to answer a notification. A slow server's late answer still
    // gives the tag its number; only a server silent for this long is given up on, and then the
    // tag's next notification replaces the last one it knows of, or is a new one when none.
    static constexpr int kCallTimeoutMs = 120000;

    // appName and iconName (a themed icon, the desktop entry's name) go with every notification.
    DesktopNotifier(const QDBusConnection& bus, const QString& appName, const QString& iconName,
                    QObject* parent = nullptr, int callTimeoutMs = kCallTimeoutMs);

    // Posts a notification with an "Open" action; the one posted before under the same tag is
    // replaced. While the tag's previous notification is still unanswered, this one waits for
    // that answer (only the latest waits) and then replaces it. onOpen runs when the user picks
    // the notification or its action.
    void notify(const QString& tag, const QString& summary, const QString& body,
                std::function<void()> onOpen);

signals:
    // The server's answer to a notification of the tag: its number, or 0 when none was shown
    // (no server, an error, or no answer within the call's time).
    void answered(const QString& tag, uint id);

private slots:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& signal);
    void onClosed(uint id, uint reason, const QDBusMessage& signal);

private:
    struct Notice {
        QString summary;
        QString body;
        std::function<void()> onOpen;
    };
    // A notification as the server that showed it knows it: that server's unique bus name and
    // its number there.
    using Shown = std::pair<QString, uint>;
    // The tag's notification on screen (id 0: none yet), and the notice that waits while a call
    // for the tag is under way, so that it can replace the one the call posts.
    struct Posted {
        Shown shown{QString(), 0};
        bool calling = false;
        std::optional<Notice> next;
    };

    void send(const QString& tag, Notice notice);

    QDBusConnection m_bus;
    QString m_appName;
    QString m_iconName;
    int m_callTimeoutMs;
    bool m_listening = false;
    QHash<QString, Posted> m_posted;
    QHash<Shown, std::function<void()>> m_onOpen;
};
