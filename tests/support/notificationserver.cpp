/*
 * Runs a private dbus-daemon for the tests and a fake notification server on it. PrivateBus writes
 * a permissive configuration into its temporary folder, starts the daemon in the foreground and
 * reads the address it prints. connect() opens named connections, which the destructor drops
 * before stopping the daemon. NotificationServer exports its slots and signals at the standard
 * path, claims the service name, records each Notify and chooses when to answer it.
 */
#include "tests/support/notificationserver.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Anyone may own any name and talk to anyone; no service directories, so nothing is started on
// demand.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without the executable or a usable temporary folder, m_address stays empty, which is how
    // address() reports a missing bus.
    if (daemon.isEmpty() || !m_dir.isValid())
        return;
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(kConfig).arg(m_dir.path()).toUtf8()) < 0)
        return;
    config.close();
    // --print-address=1 writes the address to standard output, where it is read below. --nofork
    // keeps the daemon as this QProcess's own child, so terminate() and kill() reach it.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                            QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(30000);
    // Loops until a whole line has arrived, the daemon has exited, or 30 seconds have passed.
    while (!m_daemon.canReadLine() && m_daemon.state() != QProcess::NotRunning &&
           !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    if (m_daemon.canReadLine())
        m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Every connection made by connect() is dropped before the daemon is stopped.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // The daemon first gets a terminate; it is killed only if it has not finished after 10
        // seconds.
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
    }
}

QDBusConnection PrivateBus::connect()
{
    // The counter is shared by every PrivateBus in the process, so connection names stay unique
    // even across several buses.
    static int made = 0;
    const QString name = QStringLiteral("private-bus-%1").arg(++made);
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

NotificationServer::NotificationServer(QDBusConnection bus) : m_bus(std::move(bus))
{
    // registerService runs only if the object registered, and m_registered is true only when both
    // succeeded.
    m_registered =
        m_bus.registerObject(kPath, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        m_bus.registerService(kService);
}

NotificationServer::~NotificationServer()
{
    if (m_registered) {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
    }
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints,
                                int expireTimeout)
{
    // Numbers start at 1, so a replacesId of 0 always gets a new one. For example, with m_lastId
    // at 3, a call replacing 7 when 7 is not shown returns 4, and a later call replacing 4 while 4
    // is shown returns 4 again.
    const uint id = shown.contains(replacesId) ? replacesId : ++m_lastId;
    const Call call{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id};
    calls.append(call);
    shown.insert(id, call);
    // Once setDelayedReply is set, the returned id is not sent. A positive delay sends a reply
    // carrying the id by timer, a negative one never replies, and zero answers at once with the
    // return value.
    if (answerDelayMs != 0) {
        setDelayedReply(true);
        if (answerDelayMs > 0) {
            const QDBusMessage answer = message().createReply(id);
            QTimer::singleShot(answerDelayMs, this, [this, answer] { m_bus.send(answer); });
        }
    }
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    // A close over D-Bus takes the same path as a test's close(): the notification is removed from
    // shown and NotificationClosed is sent with reason 2.
    close(id);
}

QStringList NotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}
