// The real program as a screen reader sees it: on an X display of the test's own, with its
// accessibility bus (at-spi-bus-launcher on a private session bus), read and pressed over AT-SPI.

#include "platform/twips.h"
#include "tests/e2e/virtualdisplay.h"
#include "tests/support/atspi.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kMainWindow = QStringLiteral("^Tavrin -- eBay Auction Watcher v");
const QString kEditorCaption = QStringLiteral("Tavrin -- eBay Auction Watcher");
constexpr int kWaitMs = 20000;
// Longer than a screen reader waits (15 s): a press that gets no answer in it never got one.
constexpr int kActionAnswerMs = 25000;

// The first row of the list, where a click selects it.
QPoint firstRow()
{
    return twipsRect(240, 480, 7935, 5535).topLeft() + QPoint(60, 32);
}

// A tray host's watcher (org.kde.StatusNotifierWatcher) on the program's session bus: with it
// there, Qt shows the program's tray icon as a StatusNotifierItem and registers it here.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_registered; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) { m_registered << service; }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_registered;
};

// A copy of the built program in a folder of its own with one search in its list, started on the
// display with accessibility on.
struct Program {
    QTemporaryDir dir;
    QProcess process;

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString start(const VirtualDisplay& display, const AtSpiBus& bus)
    {
        const QString binary = dir.filePath(QStringLiteral("tavrin"));
        if (!QFile::copy(QStringLiteral(TAVRIN_PROGRAM), binary))
            return QStringLiteral("could not copy %1").arg(TAVRIN_PROGRAM);
        QFile::setPermissions(binary, QFile::permissions(QStringLiteral(TAVRIN_PROGRAM)));
        // The fetch plugin beside it, as in a portable copy.
        const QString plugin = QStringLiteral("libtavrin-curl.so");
        QFile::copy(QFileInfo(QStringLiteral(TAVRIN_PROGRAM)).dir().filePath(plugin),
                    dir.filePath(plugin));
        QFile list(dir.filePath(QStringLiteral("search.txt")));
        if (!list.open(QIODevice::WriteOnly) ||
            list.write("Lamps\r\nNew\r\nNew\r\nhttp://127.0.0.1:9/lamps\r\n") < 0)
            return QStringLiteral("could not write the list");
        list.close();
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        bus.exportTo(env);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithTest(process);
        process.start(binary, {});
        return process.waitForStarted(10000) ? QString() : process.errorString();
    }
};

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void windowsAreAnnouncedAsWindows();
    void buttonsControlNothing();
    void pressAnswersWhileTheWindowItOpensIsOpen_data();
    void pressAnswersWhileTheWindowItOpensIsOpen();
    void rowsSayWhatTheirTooltipsSay();
    void trayIsNamedTavrin();

private:
    // The list's cell of that name; null when there is none.
    AtSpiObject cell(const QString& name);
    // The program's top-level objects that a screen reader lists, as "role: name".
    QStringList windows();
    // The main window holds the keyboard focus, with the first search selected.
    bool focusMainWindow();
    // The program's windows that the display shows, menus included, and one shown since.
    QStringList visibleWindows() const;
    QString newWindow(const QStringList& before) const;

    VirtualDisplay m_display;
    AtSpiBus m_bus;
    std::unique_ptr<AtSpiClient> m_client;
    std::unique_ptr<Program> m_program;
    AtSpiObject m_app;
    qulonglong m_mainWindow = 0;
    std::unique_ptr<StatusNotifierWatcher> m_trayHost;
    QString m_trayHostBus;
};

void TestScreenReader::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString noDisplay = m_display.start();
    if (!noDisplay.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No X server for the program: %1").arg(noDisplay)));
    const QString noBus = m_bus.start();
    if (!noBus.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No accessibility bus: %1").arg(noBus)));
    m_client = std::make_unique<AtSpiClient>(m_bus.connection());
}

void TestScreenReader::cleanupTestCase()
{
    m_display.stop();
}

void TestScreenReader::init()
{
    if (QTest::currentTestFunction() == QLatin1String("trayIsNamedTavrin")) {
        QDBusConnection session = m_bus.sessionConnection();
        m_trayHostBus = session.name();
        m_trayHost = std::make_unique<StatusNotifierWatcher>();
        QVERIFY(session.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_trayHost.get(),
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllProperties |
                                           QDBusConnection::ExportAllSignals));
        QVERIFY(session.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }
    m_program = std::make_unique<Program>();
    const QString started = m_program->start(m_display, m_bus);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_mainWindow = m_display.waitForWindow(kMainWindow, kWaitMs);
    QVERIFY2(m_mainWindow, "the main window did not appear");
    m_app = m_client->application(m_program->process.processId(), kWaitMs);
    QVERIFY2(!m_app.isNull(), "the program did not register with the accessibility registry");
}

void TestScreenReader::cleanup()
{
    m_program.reset();
    m_app = {};
    if (m_trayHost) {
        QDBusConnection session(m_trayHostBus);
        session.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        session.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_trayHost.reset();
    }
}

AtSpiObject TestScreenReader::cell(const QString& name)
{
    return m_client
        ->findAll(m_app,
                  [&](const AtSpiObject& o) {
                      const QString role = m_client->roleName(o);
                      return (role.endsWith(u"cell") || role.endsWith(u"item")) &&
                             m_client->name(o) == name;
                  })
        .value(0);
}

QStringList TestScreenReader::windows()
{
    QStringList shown;
    for (const AtSpiObject& window : m_client->children(m_app))
        if (m_client->states(window).contains(QStringLiteral("showing")))
            shown << m_client->roleName(window) + QStringLiteral(": ") + m_client->name(window);
    shown.sort();
    return shown;
}

bool TestScreenReader::focusMainWindow()
{
    // No window manager gives it the focus. The pointer goes away again, so that no tooltip
    // comes up over the row.
    return m_display.xdotool({"windowfocus", "--sync", QString::number(m_mainWindow)}) &&
           m_display.click(m_mainWindow, firstRow()) &&
           m_display.xdotool({"mousemove", "--sync", "1023", "767"}) &&
           m_display.waitForFocus(m_mainWindow, kWaitMs);
}

QStringList TestScreenReader::visibleWindows() const
{
    // Every window of the program bears its name as its class.
    const std::optional<QString> found =
        m_display.xdotool({"search", "--onlyvisible", "--class", "Tavrin"});
    return found ? found->split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

QString TestScreenReader::newWindow(const QStringList& before) const
{
    for (const QString& window : visibleWindows())
        if (!before.contains(window))
            return window;
    return QString();
}

void TestScreenReader::windowsAreAnnouncedAsWindows()
{
    const QStringList atStart = windows();
    QCOMPARE(atStart.size(), 1);
    QVERIFY2(atStart[0].startsWith(u"frame: Tavrin -- eBay Auction Watcher v"),
             qPrintable(atStart[0]));

    // The Settings window by its key.
    QVERIFY(focusMainWindow());
    QVERIFY(m_display.xdotool({"key", "ctrl+comma"}));
    QVERIFY(!m_client->waitFor(m_app, "dialog", "Tavrin Settings", kWaitMs).isNull());
    const qulonglong settings =
        m_display.waitForWindow(QStringLiteral("^Tavrin Settings$"), kWaitMs);
    QVERIFY(settings);
    QVERIFY(m_display.xdotool({"windowfocus", "--sync", QString::number(settings)}));
    QVERIFY(m_display.xdotool({"key", "Escape"}));
    QVERIFY(m_display.waitForNoWindow(QStringLiteral("^Tavrin Settings$"), kWaitMs));

    // The History window from the list's menu, whose last two items are History and Settings.
    // A menu is no window of the program's for a screen reader: it comes as the focus moves.
    QVERIFY(focusMainWindow());
    const QStringList before = visibleWindows();
    QVERIFY(m_display.xdotool({"key", "Menu"}));
    QString menu;
    QTRY_VERIFY_WITH_TIMEOUT(!(menu = newWindow(before)).isEmpty(), kWaitMs);
    // To the menu's own window: the keyboard may not be its yet.
    QVERIFY(m_display.xdotool({"key", "--window", menu, "Up", "Up"}));
    // The menu goes with the key, and xdotool may fail to send its release.
    m_display.xdotool({"key", "--window", menu, "Return"});
    QVERIFY(!m_client->waitFor(m_app, "frame", "History of Lamps", kWaitMs).isNull());

    for (const QString& window : windows())
        QVERIFY2(!window.startsWith(u"filler"), qPrintable(window));
}

void TestScreenReader::buttonsControlNothing()
{
    const QList<AtSpiObject> buttons = m_client->findAll(
        m_app, [this](const AtSpiObject& o) { return m_client->roleName(o) == u"push button"; });
    QCOMPARE(buttons.size(), 7);
    for (const AtSpiObject& button : buttons) {
        const QString name = m_client->name(button);
        for (const AtSpiClient::Relation& relation : m_client->relations(button))
            QVERIFY2(relation.type != u"controller-for" && relation.type != u"controlled-by",
                     qPrintable(name + QStringLiteral(": ") + relation.type));
    }
}

void TestScreenReader::pressAnswersWhileTheWindowItOpensIsOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("closeWith");
    QTest::newRow("Add") << "Add" << kEditorCaption << "Cancel";
    QTest::newRow("Edit") << "Edit" << kEditorCaption << "Cancel";
    QTest::newRow("Auto") << "Auto"
                          << "Enter Auto-Run Timer"
                          << "Cancel";
}

void TestScreenReader::pressAnswersWhileTheWindowItOpensIsOpen()
{
    QFETCH(QString, button);
    QFETCH(QString, opens);
    QFETCH(QString, closeWith);
    // Edit acts on the selected search.
    QVERIFY(focusMainWindow());

    const AtSpiObject pressed = m_client->find(m_app, "push button", button);
    QVERIFY2(!pressed.isNull(), qPrintable(button));
    QVERIFY2(m_client->doAction(pressed, QStringLiteral("Press"), kActionAnswerMs),
             qPrintable(m_client->lastError));
    const AtSpiObject opened = m_client->waitFor(m_app, "dialog", opens, kWaitMs);
    QVERIFY2(!opened.isNull(), qPrintable(windows().join(u", ")));

    // Its own buttons answer too, and close it.
    const AtSpiObject close = m_client->find(opened, "push button", closeWith);
    QVERIFY(!close.isNull());
    QVERIFY2(m_client->doAction(close, QStringLiteral("Press"), kActionAnswerMs),
             qPrintable(m_client->lastError));
    QVERIFY(m_display.waitForNoWindow(u'^' + opens + u'$', kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(windows().size(), 1, kWaitMs);
}

void TestScreenReader::rowsSayWhatTheirTooltipsSay()
{
    // Nothing listens where the search is: its run fails at once, with no result.
    QVERIFY(focusMainWindow());
    QVERIFY(m_display.xdotool({"key", "F5"}));
    AtSpiObject result;
    QTRY_VERIFY_WITH_TIMEOUT(!(result = cell(QStringLiteral("no result"))).isNull(), kWaitMs);
    const AtSpiObject name = cell(QStringLiteral("Lamps"));
    QVERIFY(!name.isNull());
    const QString description = m_client->description(name);
    QVERIFY2(description.contains(u"connection refused"), qPrintable(description));
    QCOMPARE(m_client->description(result), description);
}

void TestScreenReader::trayIsNamedTavrin()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_trayHost->items().size(), 1, kWaitMs);
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_trayHost->items().first(), QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Title")});
    const QDBusMessage reply = QDBusConnection(m_trayHostBus).call(get, QDBus::Block, kWaitMs);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), "Tavrin");
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
