// Desktop notifications against a notification server of the test's own, on a private bus.
#include "platform/desktopnotifier.h"
#include "platform/qtdesktopservices.h"
#include "tests/support/notificationserver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

const QString kIcon = QStringLiteral("example.larkfieldworks.Tavrin");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A private bus with a server on it, and a notifier talking to it.
struct Setup {
    PrivateBus bus;
    QDBusConnection notifierBus{QString()};
    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<QSignalSpy> answers;

    explicit Setup(bool withServer = true, int callTimeoutMs = DesktopNotifier::kCallTimeoutMs)
    {
        if (bus.address().isEmpty())
            return;
        if (withServer)
            server = std::make_unique<NotificationServer>(bus.connect());
        notifierBus = bus.connect();
        notifier =
            std::make_unique<DesktopNotifier>(notifierBus, "Tavrin", kIcon, nullptr, callTimeoutMs);
        answers = std::make_unique<QSignalSpy>(notifier.get(), &DesktopNotifier::answered);
    }
    // Posts under the tag and waits for the server's answer; its number, 0 for none.
    uint post(const QString& tag, std::function<void()> onOpen = {})
    {
        const qsizetype before = answers->size();
        notifier->notify(tag, "Pocket watches", "38 items found", std::move(onOpen));
        if (!QTest::qWaitFor([&] { return answers->size() > before; }, 30000))
            return uint(-1);
        return answers->last().at(1).toUInt();
    }
};

// Another program on the same bus, sending the signals a notification server sends.
class Impostor : public QObject {
    Q_OBJECT

public:
    Impostor(Setup& s) : m_bus(s.bus.connect()), m_target(s.notifierBus)
    {
        // A marker sent after the impostor's signals arrives after them: once it is here, they
        // have been handled. The round trip to the bus puts the marker's match rule in place.
        m_target.connect(QString(), "/marker", "test.Marker", "Done", this, SIGNAL(marked()));
        m_target.interface()->isServiceRegistered(kInterface);
    }
    bool isConnected() const { return m_bus.isConnected(); }

    // The signal to every listener, or to the notifier alone.
    void send(const QString& member, const QVariantList& arguments, bool targeted)
    {
        QDBusMessage signal = targeted ? QDBusMessage::createTargetedSignal(
                                             m_target.baseService(), kPath, kInterface, member)
                                       : QDBusMessage::createSignal(kPath, kInterface, member);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }
    // Waits until the notifier has handled everything sent so far.
    bool flush()
    {
        QSignalSpy spy(this, &Impostor::marked);
        m_bus.send(QDBusMessage::createSignal("/marker", "test.Marker", "Done"));
        return spy.wait(30000);
    }

signals:
    void marked();

private:
    QDBusConnection m_bus;
    QDBusConnection m_target;
};

#define REQUIRE_BUS(setup)                                                                         \
    if ((setup).bus.address().isEmpty())                                                           \
        QSKIP("dbus-daemon could not be started");                                                 \
    if ((setup).server && !(setup).server->isRegistered())                                         \
        QFAIL("the notification server could not take its name");

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void postsTheNotificationWithItsOpenAction();
    void aTagReplacesItsOwnNotificationOnly();
    void aNotificationPostedWhileTheFirstIsOnItsWayReplacesIt();
    void actionsRunTheCallback_data();
    void actionsRunTheCallback();
    void aClosedNotificationForgetsItsCallback();
    void signalsFromAnotherProgramAreIgnored_data();
    void signalsFromAnotherProgramAreIgnored();
    void aSlowServerLeavesOneNotificationPerTag();
    void aServerThatNeverAnswersIsGivenUpAfterTheCallsTime();
    void withoutServerNothingShowsAndNothingFails();
    void withoutBusNothingHappens();
};

void TestNotifications::initTestCase()
{
    // The session bus of this process is none: the real services must cope.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-test-bus");
}

void TestNotifications::postsTheNotificationWithItsOpenAction()
{
    Setup s;
    REQUIRE_BUS(s);
    const uint id = s.post("search-1");
    QCOMPARE(id, 1u);
    QCOMPARE(s.server->calls.size(), 1);
    const NotificationServer::Call& call = s.server->calls.first();
    QCOMPARE(call.appName, "Tavrin");
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.appIcon, kIcon);
    QCOMPARE(call.summary, "Pocket watches");
    QCOMPARE(call.body, "38 items found");
    QCOMPARE(call.actions, QStringList({"default", "Open", "open", "Open"}));
    QCOMPARE(call.hints.value("desktop-entry").toString(), kIcon);
    QCOMPARE(call.expireTimeout, -1);
}

void TestNotifications::aTagReplacesItsOwnNotificationOnly()
{
    Setup s;
    REQUIRE_BUS(s);
    const uint first = s.post("search-1");
    const uint other = s.post("search-2");
    QCOMPARE(s.post("search-1"), first);
    QVERIFY(other != first);
    QCOMPARE(s.server->calls.size(), 3);
    QCOMPARE(s.server->calls.at(1).replacesId, 0u);
    QCOMPARE(s.server->calls.at(2).replacesId, first);
}

void TestNotifications::aNotificationPostedWhileTheFirstIsOnItsWayReplacesIt()
{
    Setup s;
    REQUIRE_BUS(s);
    // Three at once: the first is posted; of the two that wait for its answer, the last one
    // replaces it and the middle one is never shown.
    s.notifier->notify("search-1", "a", "1 item found", {});
    s.notifier->notify("search-1", "b", "2 items found", {});
    s.notifier->notify("search-1", "c", "3 items found", {});
    QVERIFY(QTest::qWaitFor([&] { return s.answers->size() == 2; }, 30000));
    QCOMPARE(s.server->calls.size(), 2);
    QCOMPARE(s.server->calls.at(0).summary, "a");
    QCOMPARE(s.server->calls.at(1).summary, "c");
    QCOMPARE(s.server->calls.at(1).replacesId, s.server->calls.at(0).id);
}

void TestNotifications::actionsRunTheCallback_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ownId");
    QTest::addColumn<int>("opened");
    QTest::newRow("Open") << "open" << true << 1;
    QTest::newRow("the notification itself") << "default" << true << 1;
    QTest::newRow("another action") << "dismiss" << true << 0;
    QTest::newRow("another program's notification") << "open" << false << 0;
}

void TestNotifications::actionsRunTheCallback()
{
    QFETCH(QString, key);
    QFETCH(bool, ownId);
    QFETCH(int, opened);
    Setup s;
    REQUIRE_BUS(s);
    int runs = 0;
    int marks = 0;
    const uint id = s.post("search-1", [&] { ++runs; });
    const uint mark = s.post("search-2", [&] { ++marks; });
    s.server->invokeAction(ownId ? id : 77, key);
    // Signals arrive in the order sent: once the second has run its callback, the first has
    // been handled too.
    s.server->invokeAction(mark, "open");
    QVERIFY(QTest::qWaitFor([&] { return marks == 1; }, 30000));
    QCOMPARE(runs, opened);
}

void TestNotifications::aClosedNotificationForgetsItsCallback()
{
    Setup s;
    REQUIRE_BUS(s);
    int runs = 0;
    int marks = 0;
    const uint id = s.post("search-1", [&] { ++runs; });
    const uint mark = s.post("search-2", [&] { ++marks; });
    s.server->close(id);
    s.server->invokeAction(id, "open");
    s.server->invokeAction(mark, "open");
    QVERIFY(QTest::qWaitFor([&] { return marks == 1; }, 30000));
    QCOMPARE(runs, 0);
    // Posted again, it is a new notification.
    QCOMPARE(s.post("search-1"), mark + 1);
    QCOMPARE(s.server->calls.last().replacesId, 0u);
}

void TestNotifications::signalsFromAnotherProgramAreIgnored_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("targeted");
    QTest::newRow("Open, to every listener") << "ActionInvoked"
                                             << "open" << false;
    QTest::newRow("Open, to the notifier alone") << "ActionInvoked"
                                                 << "open" << true;
    QTest::newRow("the notification itself") << "ActionInvoked"
                                             << "default" << false;
    QTest::newRow("closed") << "NotificationClosed" << QString() << false;
    QTest::newRow("closed, to the notifier alone") << "NotificationClosed" << QString() << true;
}

void TestNotifications::signalsFromAnotherProgramAreIgnored()
{
    QFETCH(QString, member);
    QFETCH(QString, key);
    QFETCH(bool, targeted);
    Setup s;
    REQUIRE_BUS(s);
    int runs = 0;
    const uint id = s.post("search-1", [&] { ++runs; });
    QVERIFY(id != 0);
    Impostor impostor(s);
    QVERIFY(impostor.isConnected());
    // A flood with the real number: not one page may open.
    const QVariant second = member == "ActionInvoked" ? QVariant(key) : QVariant(2u);
    for (int i = 0; i < 300; ++i)
        impostor.send(member, {id, second}, targeted);
    QVERIFY(impostor.flush());
    QCOMPARE(runs, 0);
    // The server that showed it is still heard, and the notification is still the tag's.
    s.server->invokeAction(id, "open");
    QVERIFY(QTest::qWaitFor([&] { return runs == 1; }, 30000));
    QCOMPARE(s.post("search-1"), id);
    QCOMPARE(s.server->calls.last().replacesId, id);
    QCOMPARE(s.server->shown.size(), 1);
}

void TestNotifications::aSlowServerLeavesOneNotificationPerTag()
{
    Setup s;
    REQUIRE_BUS(s);
    // Slower than a D-Bus call's usual patience of a few seconds.
    s.server->answerDelayMs = 4000;
    constexpr int kTags = 50;
    const auto round = [&](const QString& body) {
        for (int tag = 1; tag <= kTags; ++tag)
            s.notifier->notify(QStringLiteral("search-%1").arg(tag), "Pocket watches", body, {});
    };
    // The second round waits for the first's answers; the third comes while the second's are
    // under way.
    round("first run");
    round("second run");
    QVERIFY(QTest::qWaitFor([&] { return s.answers->size() == kTags; }, 60000));
    round("third run");
    QVERIFY(QTest::qWaitFor([&] { return s.answers->size() == 3 * kTags; }, 60000));
    QCOMPARE(s.server->shown.size(), kTags);
    for (const NotificationServer::Call& shown : std::as_const(s.server->shown))
        QCOMPARE(shown.body, "third run");
    QCOMPARE(s.server->calls.size(), 3 * kTags);
    // Every late answer still gave its tag the number.
    for (const QList<QVariant>& answer : std::as_const(*s.answers))
        QVERIFY2(answer.at(1).toUInt() != 0, qPrintable(answer.at(0).toString()));
}

void TestNotifications::aServerThatNeverAnswersIsGivenUpAfterTheCallsTime()
{
    // A short patience, long enough for an idle server's answer on a busy machine.
    Setup s(true, 5000);
    REQUIRE_BUS(s);
    const uint id = s.post("search-1");
    QVERIFY(id != 0);
    s.server->answerDelayMs = -1;
    s.notifier->notify("search-1", "Pocket watches", "unanswered", {});
    s.notifier->notify("search-1", "Pocket watches", "waiting", {});
    QVERIFY(QTest::qWaitFor([&] { return s.server->calls.size() == 2; }, 30000));
    s.server->answerDelayMs = 0;
    // Given up on, the waiting one is posted and still replaces the last one the tag knows.
    QVERIFY(QTest::qWaitFor([&] { return s.answers->size() == 3; }, 60000));
    QCOMPARE(s.answers->at(1).at(1).toUInt(), 0u);
    QCOMPARE(s.answers->at(2).at(1).toUInt(), id);
    QCOMPARE(s.server->calls.last().body, "waiting");
    QCOMPARE(s.server->calls.last().replacesId, id);
    QCOMPARE(s.server->shown.size(), 1);
}

void TestNotifications::withoutServerNothingShowsAndNothingFails()
{
    Setup s(false);
    REQUIRE_BUS(s);
    QCOMPARE(s.post("search-1"), 0u);
    // Nothing stays stuck: a server that comes later gets the next one.
    NotificationServer late(s.bus.connect());
    QVERIFY(late.isRegistered());
    QCOMPARE(s.post("search-1"), 1u);
    QCOMPARE(late.calls.size(), 1);
}

void TestNotifications::withoutBusNothingHappens()
{
    QtDesktopServices services;
    bool opened = false;
    services.Notify("search-1", "Pocket watches", "38 items found", [&] { opened = true; });
    services.Notify("search-1", "Pocket watches", "39 items found", [&] { opened = true; });
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    QVERIFY(!opened);
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
