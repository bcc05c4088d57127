// The main window's part in the desktop's ways: where the list file lives, and the notifications
// of searches that sound their alert.
#include "platform/qtdesktopservices.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/notificationserver.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <memory>

namespace {

// The count is put between the quotes exactly as given, so a row can write a number with a comma,
// or a quote followed by more text.
QByteArray page(const QByteArray& count)
{
    return "<html><script>var searchResultTotal = \"" + count + "\";</script></html>";
}

// The searches a, b, c... with the alert mark, whose pages all give the count.
struct Alerts : Fixture {
    explicit Alerts(const QList<QByteArray>& names, const QByteArray& count = "12")
        : Fixture(searchListOf(names, true), true)
    {
        for (const QByteArray& name : names)
            client.pages["http://h/" + name] = page(count);
    }
};

// The real services, but the browser and the sound are only recorded, and the program's folder
// is the test's.
class RecordingServices : public QtDesktopServices {
public:
    explicit RecordingServices(QString directory) : m_directory(std::move(directory)) {}
    void OpenAddress(QWidget*, const QString& verb, const QString& address, int showState) override
    {
        opened << QStringLiteral("%1 %2 %3").arg(verb, address).arg(showState);
    }
    // PlaySound is left empty so that a run makes no sound.
    void PlaySound(const QString&) override {}
    AppIdentity Identity() override
    {
        // The name and icon are taken from the program's own identity; only the folder is
        // replaced.
        AppIdentity id = tavrinIdentity();
        id.directory = m_directory;
        return id;
    }
    QStringList opened;

private:
    QString m_directory;
};

} // namespace

class TestDesktopIntegration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listLivesInTheDataFolder();
    void listLoadsFromTheDataFolder();
    void runThatSoundsTheAlertNotifies_data();
    void runThatSoundsTheAlertNotifies();
    void notificationComesWithTheSound();
    void settingTurnsNotificationsOff_data();
    void settingTurnsNotificationsOff();
    void openActionOpensThePageAsADoubleClickDoes();
    void openActionOpensOnlyWebPages();
    void eachRowReplacesItsOwnNotification();
    void minuteRemindersDoNotNotify();
    void realServerShowsTheRunAndItsOpenActionOpensThePage_data();
    void realServerShowsTheRunAndItsOpenActionOpensThePage();

private:
    std::unique_ptr<PrivateBus> m_bus;
};

void TestDesktopIntegration::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // This process's session bus is a private one, without a notification server until a test
    // registers its own.
    m_bus = std::make_unique<PrivateBus>();
    // This is set before any test connects, so the real services' notifications reach the private
    // bus and never the desktop's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toLocal8Bit());
}

void TestDesktopIntegration::listLivesInTheDataFolder()
{
    Fixture f;
    // The program folder and the data folder are separate, so the test can tell which of them gets
    // the list.
    f.services.identity.directory = f.dir.filePath("bin");
    f.services.dataDirectory = f.dir.filePath("home/.local/share/Tavrin");
    QVERIFY(QDir().mkpath(f.services.identity.directory));
    frmMain& w = f.open();
    // The folder comes with the first save.
    QVERIFY(!QFileInfo::exists(f.services.dataDirectory));
    f.services.answers.clear();
    // Closing the window saves the list; it had no rows, so the file is empty.
    w.close();
    QFile list(f.dir.filePath("home/.local/share/Tavrin/search.txt"));
    QVERIFY(list.exists());
    QCOMPARE(list.size(), 0);
    // Nothing is written beside the program itself.
    QVERIFY(!QFileInfo::exists(f.dir.filePath("bin/search.txt")));
    QVERIFY(f.services.messages.isEmpty());
}

void TestDesktopIntegration::listLoadsFromTheDataFolder()
{
    Fixture f(searchListOf({"a", "b"}), true);
    f.services.identity.directory = f.dir.filePath("bin");
    // The list is found in the data folder even though the program folder, bin, holds none.
    f.services.dataDirectory = f.dir.path();
    f.open();
    QCOMPARE(f.results(), QStringList({"a=New", "b=New"}));
}

void TestDesktopIntegration::runThatSoundsTheAlertNotifies_data()
{
    QTest::addColumn<bool>("alertMark");
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("12 with the alert mark")
        << true << QByteArray("12") << QStringList{"Coins: 12 items found"};
    QTest::newRow("1,234 as the page writes it")
        << true << QByteArray("1,234") << QStringList{"Coins: 1,234 items found"};
    QTest::newRow("12 without the alert mark") << false << QByteArray("12") << QStringList{};
    QTest::newRow("0 with the alert mark") << true << QByteArray("0") << QStringList{};
    // The count holds a quote and then a message, so the page gives no plain number and neither a
    // notice nor a sound follows.
    QTest::newRow("too many") << true << QByteArray("5\" Your search would return too many items")
                              << QStringList{};
}

void TestDesktopIntegration::runThatSoundsTheAlertNotifies()
{
    QFETCH(bool, alertMark);
    QFETCH(QByteArray, count);
    QFETCH(QStringList, notices);
    // The alert mark is a space after the address, so only rows with alertMark true get it.
    Fixture f(QByteArray("Coins\r\nNew\r\nNew\r\nhttp://h/p") + (alertMark ? " " : "") + "\r\n",
              true);
    f.client.pages["http://h/p"] = page(count);
    frmMain& w = f.open();
    f.select(0);
    w.ExecuteSelected();
    QStringList posted;
    for (const auto& notice : f.services.notices)
        posted << notice.summary + ": " + notice.body;
    QCOMPARE(posted, notices);
    // Each notice came with exactly one sound, and a row without a notice sounded nothing.
    QCOMPARE(f.services.sounds.size(), notices.size());
}

void TestDesktopIntegration::notificationComesWithTheSound()
{
    Alerts f({"a"});
    frmMain& w = f.open();
    f.select(0);
    w.ExecuteSelected();
    // Posted first, so that it shows while the sound plays.
    const QStringList calls = f.services.log.filter(QRegularExpression("^(Notify|PlaySound)"));
    // "search-1" is the tag of the first row, and Notify is logged before PlaySound.
    QCOMPARE(calls, QStringList({"Notify search-1 a: 12 items found", "PlaySound SOUND.WAV"}));
}

void TestDesktopIntegration::settingTurnsNotificationsOff_data()
{
    QTest::addColumn<QString>("setting"); // "<absent>" when not stored
    QTest::addColumn<int>("notices");
    QTest::newRow("absent: on") << "<absent>" << 1;
    QTest::newRow("1: on") << "1" << 1;
    QTest::newRow("0: off") << "0" << 0;
    // Blanks around the value are trimmed, so " 0 " turns notices off; "off" is not a number, so
    // notices stay on.
    QTest::newRow("0 with blanks: off") << " 0 " << 0;
    QTest::newRow("not a number: on") << "off" << 1;
}

void TestDesktopIntegration::settingTurnsNotificationsOff()
{
    QFETCH(QString, setting);
    QFETCH(int, notices);
    Alerts f({"a"});
    if (setting != "<absent>")
        f.services.settings.insert("Tavrin/Misc/Notify", setting);
    frmMain& w = f.open();
    f.select(0);
    w.ExecuteSelected();
    QCOMPARE(f.services.notices.size(), notices);
    // The alert sounds either way.
    QCOMPARE(f.services.sounds.size(), 1);
}

void TestDesktopIntegration::openActionOpensThePageAsADoubleClickDoes()
{
    // The stored address has a double space, an apostrophe, quotes and a trailing space (the alert
    // mark). It is fetched and opened encoded: each space as +, ' as %27 and " as %22.
    const QByteArray stored = "http://h/s?q=old  coin's \"tin\"&x=1 ";
    Fixture f("Coins\r\nNew\r\nNew\r\n" + stored + "\r\n", true);
    f.client.pages["http://h/s?q=old++coin%27s+%22tin%22&x=1"] = page("3");
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.select(0);
    w.ExecuteSelected();
    QCOMPARE(f.services.notices.size(), 1);
    // The notice's action is called directly, as when the user picks Open on it.
    f.services.notices[0].onOpen();
    QCOMPARE(f.services.opened.size(), 1);
    QWidget* viewport = w.list()->viewport();
    const QPoint onRow = w.list()->visualRect(w.model()->index(0, 0)).center();
    // The click selects the row, then the double click opens its page.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, onRow);
    QCOMPARE(f.services.opened.size(), 2);
    const auto& fromNotice = f.services.opened[0];
    const auto& fromDoubleClick = f.services.opened[1];
    QCOMPARE(fromNotice.address, QStringLiteral("http://h/s?q=old++coin%27s+%22tin%22&x=1"));
    QCOMPARE(fromNotice.address, fromDoubleClick.address);
    QCOMPARE(fromNotice.verb, fromDoubleClick.verb);
    QCOMPARE(fromNotice.showState, fromDoubleClick.showState);
    // All four fields match, so the notification opens the page exactly as a double click does.
    QCOMPARE(fromNotice.window, fromDoubleClick.window);
}

void TestDesktopIntegration::openActionOpensOnlyWebPages()
{
    Fixture f("Script\r\nNew\r\nNew\r\njavascript:alert(1) \r\n", true);
    // The page gives a count, so a notice is still posted; it is only its open action that does
    // nothing for a javascript: address.
    f.client.pages["javascript:alert(1)"] = page("3");
    frmMain& w = f.open();
    f.select(0);
    w.ExecuteSelected();
    QCOMPARE(f.services.notices.size(), 1);
    f.services.notices[0].onOpen();
    QVERIFY(f.services.opened.isEmpty());
}

void TestDesktopIntegration::eachRowReplacesItsOwnNotification()
{
    Alerts f({"a", "b", "c"});
    frmMain& w = f.open();
    w.ExecuteAll();
    w.ExecuteAll();
    // 3 rows run twice give 6 notices.
    QCOMPARE(f.services.notices.size(), 6);
    QStringList tags;
    for (const auto& notice : f.services.notices)
        tags << notice.tag;
    // The second run uses the same tags as the first, in the same order, so each notice replaces
    // the one before it.
    QCOMPARE(tags.mid(0, 3), tags.mid(3, 3));
    QCOMPARE(QSet<QString>(tags.begin(), tags.end()).size(), 3);
    // A row keeps its tag when rows before it go.
    f.select(0);
    w.DeleteSelected();
    f.services.notices.clear();
    w.ExecuteAll();
    QCOMPARE(f.services.notices.size(), 2);
    // After a is deleted, b and c keep tags[1] and tags[2] instead of moving to the first two.
    QCOMPARE(f.services.notices[0].tag, tags[1]);
    QCOMPARE(f.services.notices[1].tag, tags[2]);
}

void TestDesktopIntegration::minuteRemindersDoNotNotify()
{
    Alerts f({"a"});
    f.services.settings.insert("Tavrin/Misc/Timer", "5");
    frmMain& w = f.open();
    f.select(0);
    w.ExecuteSelected();
    QCOMPARE(f.services.notices.size(), 1);
    // A minute ending with the alert still on sounds again (2 sounds) but posts no second notice.
    w.Timer1Tick();
    QCOMPARE(f.services.sounds.size(), 2);
    QCOMPARE(f.services.notices.size(), 1);
}

void TestDesktopIntegration::realServerShowsTheRunAndItsOpenActionOpensThePage_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Open") << "open";
    QTest::newRow("the notification itself") << "default";
}

void TestDesktopIntegration::realServerShowsTheRunAndItsOpenActionOpensThePage()
{
    QFETCH(QString, action);
    // An empty address means PrivateBus could not start a dbus-daemon.
    if (m_bus->address().isEmpty())
        QSKIP("dbus-daemon could not be started");
    NotificationServer server(m_bus->connect());
    QVERIFY(server.isRegistered());
    QTemporaryDir dir;
    QFile list(dir.filePath("search.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The trailing space after the address is the alert mark, so this row notifies.
    list.write("Pocket watches\r\nNew\r\nNew\r\nhttp://h/watch?q=gold  hunter \r\n");
    list.close();
    RecordingServices services(dir.path());
    ScriptedHttpClient client;
    client.pages["http://h/watch?q=gold++hunter"] = page("38");
    frmMain w(services, client);
    w.list()->setCurrentIndex(w.model()->index(0, 0));
    w.ExecuteSelected();
    // Notify goes over D-Bus asynchronously, so the test waits for the server to record the call.
    QTRY_COMPARE_WITH_TIMEOUT(server.calls.size(), 1, 30000);
    const NotificationServer::Call& call = server.calls.first();
    QCOMPARE(call.appName, "Tavrin");
    QCOMPARE(call.appIcon, "example.larkfieldworks.Tavrin");
    QCOMPARE(call.summary, "Pocket watches");
    QCOMPARE(call.body, "38 items found");
    // Actions come as pairs of key and label: "default" and "open", both labelled "Open".
    QCOMPARE(call.actions, QStringList({"default", "Open", "open", "Open"}));
    QVERIFY(services.opened.isEmpty());
    // Either key opens the page: the address encoded, with the verb "open" and show state 0.
    server.invokeAction(call.id, action);
    QTRY_COMPARE_WITH_TIMEOUT(services.opened, QStringList{"open http://h/watch?q=gold++hunter 0"},
                              30000);
}

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
