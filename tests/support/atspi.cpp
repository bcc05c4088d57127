/*
 * Provides test helpers that talk AT-SPI over D-Bus. AtSpiBus starts the accessibility bus
 * launcher against a private session bus and waits for it to take its name. It then asks the
 * launcher for the accessibility bus address and opens a uniquely named connection to that bus,
 * which connection() hands out afterwards. exportTo gives a child process the private session bus
 * and forces Qt accessibility on. AtSpiClient sends every query through call as a blocking method
 * call. A failed call stores the reason in lastError and returns an empty list, which each reader
 * turns into an empty or null value. application, waitFor and start poll at a fixed interval until
 * a deadline, and find walks the whole accessible tree depth-first.
 */
#include "tests/support/atspi.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// This is the interval between polls in application, waitFor and the wait for the launcher's bus
// name.
constexpr int kPollMs = 100;

// AT-SPI's relation types and states, in the order of their numbers, under the names a screen
// reader uses.
const QStringList kRelationNames =
    QStringLiteral("null label-for labelled-by controller-for controlled-by member-of tooltip-for "
                   "node-child-of node-parent-of extended flows-to flows-from subwindow-of embeds "
                   "embedded-by popup-for parent-window-of description-for described-by details "
                   "details-for error-message error-for")
        .split(u' ');
const QStringList kStateNames =
    QStringLiteral(
        "invalid active armed busy checked collapsed defunct editable enabled expandable "
        "expanded focusable focused has-tooltip horizontal iconified modal multi-line "
        "multiselectable opaque pressed resizable selectable selected sensitive showing "
        "single-line stale transient vertical visible manages-descendants indeterminate "
        "required truncated animated invalid-entry supports-autocompletion selectable-text "
        "is-default visited checkable has-popup read-only")
        .split(u' ');

QString nameOf(const QStringList& names, uint number)
{
    // A number past the end of the list comes back as its digits; for example, 99 gives "99".
    return number < uint(names.size()) ? names[number] : QString::number(number);
}

// Reads one (bus name, object path) structure; the caller must be positioned at a structure.
AtSpiObject readObject(const QDBusArgument& arg)
{
    AtSpiObject o;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> o.service >> path;
    arg.endStructure();
    o.path = path.path();
    return o;
}

// Reads structures until the array ends; an empty array gives an empty list.
QList<AtSpiObject> readObjects(const QDBusArgument& arg)
{
    QList<AtSpiObject> objects;
    arg.beginArray();
    while (!arg.atEnd())
        objects << readObject(arg);
    arg.endArray();
    return objects;
}

// The launcher of Debian's at-spi2-core, where it keeps it.
QString launcherPath()
{
    for (const char* path :
         {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
        // The first executable path in this order wins; an empty result makes start report the
        // missing package.
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    }
    return {};
}

} // namespace

bool AtSpiObject::isNull() const
{
    // An empty service, an empty path, or the AT-SPI null path all count as no object, so findAll
    // treats them as leaves it never visits.
    return service.isEmpty() || path.isEmpty() || path == kNullPath;
}

AtSpiBus::~AtSpiBus()
{
    // The named connection exists only after start reached that step.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.terminate();
        // The launcher gets 10 s to end after SIGTERM before it is killed.
        if (!m_launcher.waitForFinished(10000)) {
            m_launcher.kill();
            m_launcher.waitForFinished(10000);
        }
    }
}

QString AtSpiBus::start()
{
    // An empty address from the private session means no bus exists that the launcher could be
    // started on.
    if (m_session.address().isEmpty())
        return QStringLiteral("no private session bus (dbus-daemon is in package dbus-daemon)");
    const QString launcher = launcherPath();
    if (launcher.isEmpty())
        return QStringLiteral("no at-spi-bus-launcher (package at-spi2-core)");
    if (!m_runtime.isValid())
        return QStringLiteral("no temporary folder");

    // The launcher puts its bus's socket in the runtime folder and would announce the bus on an
    // X display: neither may be the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    m_launcher.setProcessEnvironment(env);
    // Its daemons' complaints (no higher file limit for a user) are no test's business.
    m_launcher.setStandardOutputFile(QProcess::nullDevice());
    m_launcher.setStandardErrorFile(QProcess::nullDevice());
    // The modifier runs in the child before exec, so the launcher is killed if the test process
    // dies without reaching the destructor.
    m_launcher.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_launcher.start(launcher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(10000))
        return QStringLiteral("at-spi-bus-launcher did not start: %1")
            .arg(m_launcher.errorString());

    QDBusConnection session = m_session.connect();
    const QString busService = QStringLiteral("org.a11y.Bus");
    const QDeadlineTimer deadline(30000);
    // Polls until the launcher owns its bus name, giving up early if the launcher has exited and
    // after 30 s in any case.
    while (!session.interface()->isServiceRegistered(busService)) {
        if (m_launcher.state() == QProcess::NotRunning)
            return QStringLiteral("at-spi-bus-launcher ended at once");
        if (deadline.hasExpired())
            return QStringLiteral("at-spi-bus-launcher took no name on the session bus");
        QTest::qWait(kPollMs);
    }
    const QDBusMessage reply =
        session.call(QDBusMessage::createMethodCall(busService, QStringLiteral("/org/a11y/bus"),
                                                    busService, QStringLiteral("GetAddress")),
                     QDBus::Block, 30000);
    // An error reply or an empty answer leaves no address to connect to.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("the launcher gave no accessibility bus: %1")
            .arg(reply.errorMessage());
    m_address = reply.arguments().constFirst().toString();
    static int made = 0;
    // Qt keys connections by name, and reusing a name would return the connection already open, so
    // a counter shared by all instances makes each bus's name distinct.
    m_connectionName = QStringLiteral("atspi-bus-%1").arg(++made);
    if (!QDBusConnection::connectToBus(m_address, m_connectionName).isConnected())
        return QStringLiteral("the accessibility bus %1 takes no connection").arg(m_address);
    return QString();
}

void AtSpiBus::exportTo(QProcessEnvironment& env) const
{
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    // Makes the child's Qt publish its accessibility tree whether or not a desktop setting asks
    // for it. AT_SPI_BUS_ADDRESS is removed so the child finds the bus through the session bus
    // instead.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
}

QDBusConnection AtSpiBus::connection() const
{
    // Yields the connection opened by start. Before start succeeds there is no connection under
    // the name.
    return QDBusConnection(m_connectionName);
}

QList<QVariant> AtSpiClient::call(const AtSpiObject& o, const QString& interface,
                                  const QString& method, const QList<QVariant>& arguments,
                                  int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(o.service, o.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, timeoutMs);
    // Only a real reply counts; errors and timeouts set lastError, and callers see the empty list.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return {};
    }
    return reply.arguments();
}

QVariant AtSpiClient::property(const AtSpiObject& o, const QString& interface, const QString& name)
{
    const QList<QVariant> reply = call(o, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {interface, name});
    // Properties.Get wraps its value in a D-Bus variant, which is unwrapped here; a failed call
    // gives an invalid QVariant.
    return reply.isEmpty() ? QVariant() : reply.constFirst().value<QDBusVariant>().variant();
}

AtSpiObject AtSpiClient::application(qint64 pid, int timeoutMs)
{
    const AtSpiObject desktop{kRegistry, kRootPath};
    const QDeadlineTimer deadline(timeoutMs);
    // The loop is a do/while, so even a zero timeout scans the registry's children once. Each
    // application's bus name is matched to the process ID that the bus reports for its owner.
    do {
        for (const AtSpiObject& app : children(desktop)) {
            const QDBusReply<uint> owner = m_bus.interface()->servicePid(app.service);
            if (owner.isValid() && qint64(owner.value()) == pid)
                return app;
        }
        QTest::qWait(kPollMs);
    } while (!deadline.hasExpired());
    return {};
}

QString AtSpiClient::name(const AtSpiObject& o)
{
    return property(o, kAccessible, QStringLiteral("Name")).toString();
}

QString AtSpiClient::description(const AtSpiObject& o)
{
    return property(o, kAccessible, QStringLiteral("Description")).toString();
}

QString AtSpiClient::roleName(const AtSpiObject& o)
{
    const QList<QVariant> reply = call(o, kAccessible, QStringLiteral("GetRoleName"));
    return reply.isEmpty() ? QString() : reply.constFirst().toString();
}

QStringList AtSpiClient::states(const AtSpiObject& o)
{
    const QList<QVariant> reply = call(o, kAccessible, QStringLiteral("GetState"));
    if (reply.isEmpty())
        return {};
    QList<uint> words;
    reply.constFirst().value<QDBusArgument>() >> words;
    QStringList names;
    // Bit b of word w is state number w*32+b; for example, word 0 with 0x100 set gives 8,
    // "enabled", and word 1 bit 0 gives 32, "indeterminate".
    for (int word = 0; word < words.size(); ++word)
        for (uint bit = 0; bit < 32; ++bit)
            if (words[word] & (1u << bit))
                names << nameOf(kStateNames, uint(word) * 32 + bit);
    return names;
}

QList<AtSpiObject> AtSpiClient::children(const AtSpiObject& o)
{
    const QList<QVariant> reply = call(o, kAccessible, QStringLiteral("GetChildren"));
    return reply.isEmpty() ? QList<AtSpiObject>()
                           : readObjects(reply.constFirst().value<QDBusArgument>());
}

QList<AtSpiClient::Relation> AtSpiClient::relations(const AtSpiObject& o)
{
    const QList<QVariant> reply = call(o, kAccessible, QStringLiteral("GetRelationSet"));
    QList<Relation> relations;
    if (reply.isEmpty())
        return relations;
    const QDBusArgument arg = reply.constFirst().value<QDBusArgument>();
    arg.beginArray();
    // Each entry is a structure of a relation number followed by an array of target objects, so
    // readObjects runs inside the open structure.
    while (!arg.atEnd()) {
        uint type = 0;
        arg.beginStructure();
        arg >> type;
        relations << Relation{nameOf(kRelationNames, type), readObjects(arg)};
        arg.endStructure();
    }
    arg.endArray();
    return relations;
}

QStringList AtSpiClient::actions(const AtSpiObject& o)
{
    const int count = property(o, kAction, QStringLiteral("NActions")).toInt();
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QList<QVariant> reply = call(o, kAction, QStringLiteral("GetName"), {i});
        // A failed name is kept as an empty string so that positions still match the indexes
        // DoAction expects.
        names << (reply.isEmpty() ? QString() : reply.constFirst().toString());
    }
    return names;
}

bool AtSpiClient::doAction(const AtSpiObject& o, const QString& action, int timeoutMs)
{
    // The first action with this exact name is used; the result is true only if the call succeeds
    // and the reply's first value is true.
    const qsizetype index = actions(o).indexOf(action, 0);
    if (index < 0) {
        lastError = QStringLiteral("no action %1").arg(action);
        return false;
    }
    const QList<QVariant> reply =
        call(o, kAction, QStringLiteral("DoAction"), {int(index)}, timeoutMs);
    return !reply.isEmpty() && reply.constFirst().toBool();
}

QList<AtSpiObject> AtSpiClient::findAll(const AtSpiObject& root,
                                        const std::function<bool(const AtSpiObject&)>& accept)
{
    QList<AtSpiObject> found;
    if (root.isNull())
        return found;
    // Visits in pre-order: a node comes before its children, each child's subtree is finished
    // before the next child, and every visit costs D-Bus calls.
    if (accept(root))
        found << root;
    for (const AtSpiObject& child : children(root))
        found << findAll(child, accept);
    return found;
}

AtSpiObject AtSpiClient::find(const AtSpiObject& root, const QString& role, const QString& name)
{
    const QList<AtSpiObject> found = findAll(
        root, [&](const AtSpiObject& o) { return roleName(o) == role && this->name(o) == name; });
    return found.isEmpty() ? AtSpiObject() : found.constFirst();
}

AtSpiObject AtSpiClient::waitFor(const AtSpiObject& root, const QString& role, const QString& name,
                                 int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Like application, this searches at least once, and it retries the whole tree every poll
    // interval until the deadline.
    do {
        const AtSpiObject found = find(root, role, name);
        if (!found.isNull())
            return found;
        QTest::qWait(kPollMs);
    } while (!deadline.hasExpired());
    return {};
}
