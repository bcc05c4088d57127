// The tray icon with the fake tray: its tooltip and menu, a click on it, closing to it, starting
// at login and starting minimised; and the program that ends only with the main window's saving
// close.
#include "app/autostart.h"
#include "app/desktoppresence.h"
#include "app/mmain.h"
#include "app/settingswindow.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pages.h"
#include "tests/support/testuser.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

namespace {

// A main window over the searches a and b on a desktop with a tray, automatic runs every 15
// minutes; with realTray, the icon in the tray is the program's own.
struct TrayWindow : Fixture {
    explicit TrayWindow(bool withTray = true, bool realTray = false)
        : Fixture(searchListOf({"a", "b"}), true)
    {
        services.hasTray = withTray;
        services.realTray = realTray;
        services.settings.insert("Tavrin/Misc/Timer", "15");
        client.pages["http://h/a"] = pages::count("12");
        client.pages["http://h/b"] = pages::count("3");
        open();
    }
    FakeTrayIcon& tray() const { return *services.tray; }
    void pick(const char* item) const
    {
        QAction* action = tray().item(QString::fromUtf8(item));
        QVERIFY2(action, item);
        action->trigger();
    }
    // Runs row i with its page giving count.
    void run(int i, const QByteArray& count)
    {
        client.pages[row(i).address.toUtf8()] = pages::count(count);
        select(i);
        window->ExecuteSelected();
    }
};

// Whether the icon is the tray's picture with the dot for new items, or the plain one, at each size
// a tray asks for; "other" when it is neither.
QString iconShown(const QIcon& icon)
{
    const auto is = [&icon](const char* name) {
        for (int size : {16, 22, 24, 32, 48}) {
            const QImage file(QStringLiteral(":/artwork/tray/%1-%2.png").arg(name).arg(size));
            const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
            if (file.isNull() || shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) !=
                                     file.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                return false;
        }
        return true;
    };
    return is("tray-new") ? QStringLiteral("dot") : is("tray") ? QStringLiteral("plain") : "other";
}

// The autostart entry's validity by the desktop's own checker, where installed.
QString validate(const QString& path)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        return "<no validator>";
    QProcess p;
    p.start(validator, {path});
    if (!p.waitForFinished(60000))
        return "<no answer>";
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT

public:
    // Before the application object, which looks for a runtime folder.
    static void initMain();

private slots:
    void init();
    void withoutATrayNothingChanges();
    void menuAndToolTip();
    void toolTipFollowsTheRuns();
    void iconShowsWhetherAnythingIsNew_data();
    void iconShowsWhetherAnythingIsNew();
    void menuActions_data();
    void menuActions();
    void clickShowsOrHides();
    void closeBox_data();
    void closeBox();
    void hiddenWindowRunsOnAndExitSaves();
    void startAtLoginFromTheMenu();
    void autostartEntry_data();
    void autostartEntry();
    void autostartFolder_data();
    void autostartFolder();
    void minimizedStart_data();
    void minimizedStart();
    void programEndsOnlyWithTheSavingClose();

private:
    static QString configHome();
};

QString TestTray::configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

void TestTray::initMain()
{
    QStandardPaths::setTestModeEnabled(true);
    // Nothing here reaches the real autostart folder or runtime folder.
    useUserOfTheTestsOwn(true);
}

void TestTray::init()
{
    QFile::remove(autostart::entryPath());
}

void TestTray::withoutATrayNothingChanges()
{
    TrayWindow w(false);
    w.services.settings.insert("Tavrin/Misc/CloseToTray", "1");
    QVERIFY(!w.window->presence().tray());
    w.window->show();
    // The close box closes, and saves, as it always has.
    QVERIFY(w.window->close());
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.fileBytes(), searchListOf({"a", "b"}));
}

void TestTray::menuAndToolTip()
{
    TrayWindow w;
    QVERIFY(w.services.tray);
    QVERIFY(w.tray().visible);
    QCOMPARE(w.tray().items(), (QStringList{"Show Tavrin", "Execute All", "Mark all as seen",
                                            "Settings\u2026", "Start at login", "-", "Exit"}));
    QVERIFY(w.tray().item("Start at login")->isCheckable());
    QCOMPARE(w.tray().toolTip, "Tavrin: no searches with new items\nnext run in 15 minutes");
    // The main window is as it always was: the tray adds nothing to it.
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.countdown(), "15 minutes until next run...");
}

void TestTray::toolTipFollowsTheRuns()
{
    TrayWindow w;
    w.run(0, "12");
    w.run(1, "3");
    QCOMPARE(w.tray().toolTip, "Tavrin: no searches with new items\nnext run in 15 minutes");
    w.run(0, "15");
    w.run(1, "4");
    QCOMPARE(w.tray().toolTip, "Tavrin: 2 searches with new items\nnext run in 15 minutes");
    w.window->Timer1Tick();
    QCOMPARE(w.tray().toolTip, "Tavrin: 2 searches with new items\nnext run in 14 minutes");
    w.select(0);
    w.window->MarkSeen();
    QCOMPARE(w.tray().toolTip, "Tavrin: 1 search with new items\nnext run in 14 minutes");
    w.select(1);
    w.window->DeleteSelected();
    QCOMPARE(w.tray().toolTip, "Tavrin: no searches with new items\nnext run in 14 minutes");
    w.services.answers << "0";
    w.window->AutoCommand();
    QCOMPARE(w.tray().toolTip, "Tavrin: no searches with new items");
}

void TestTray::iconShowsWhetherAnythingIsNew_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("icon");
    // Each step: "run <row> <count>", "look <row>" (Mark as seen), "look all" (the tray's Mark
    // all as seen), "open <row>" (its page in the browser), "delete <row>".
    QTest::newRow("nothing run yet") << QStringList{} << "plain";
    QTest::newRow("the same counts again") << QStringList{"run 0 12", "run 1 3"} << "plain";
    QTest::newRow("fewer items") << QStringList{"run 0 10"} << "plain";
    QTest::newRow("more items") << QStringList{"run 0 15"} << "dot";
    QTest::newRow("more items in both, one looked at")
        << QStringList{"run 0 15", "run 1 4", "look 0"} << "dot";
    QTest::newRow("more items in both, both looked at")
        << QStringList{"run 0 15", "run 1 4", "look 0", "look 1"} << "plain";
    QTest::newRow("Mark all as seen") << QStringList{"run 0 15", "run 1 4", "look all"} << "plain";
    QTest::newRow("its page opened") << QStringList{"run 1 4", "open 1"} << "plain";
    QTest::newRow("the new search deleted") << QStringList{"run 1 4", "delete 1"} << "plain";
    QTest::newRow("new again after a look")
        << QStringList{"run 0 15", "look all", "run 0 16"} << "dot";
}

// The real tray icon of the desktop shows the dot while any search has items new since the user
// looked, and the plain picture again once all are seen.
void TestTray::iconShowsWhetherAnythingIsNew()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, icon);
    TrayWindow w(true, true);
    QVERIFY(w.services.qtTray);
    auto* shown = w.services.qtTray->findChild<QSystemTrayIcon*>();
    QVERIFY(shown);
    QCOMPARE(iconShown(shown->icon()), "plain");
    // The counts the user has seen: opened once, as a first run does.
    w.run(0, "12");
    w.run(1, "3");
    QCOMPARE(iconShown(shown->icon()), "plain");
    for (const QString& step : std::as_const(steps)) {
        const QStringList words = step.split(u' ');
        if (words[0] == "run") {
            w.run(words[1].toInt(), words[2].toUtf8());
        } else if (words == QStringList{"look", "all"}) {
            // From the menu that the real icon opens.
            QVERIFY(shown->contextMenu());
            const QList<QAction*> items = shown->contextMenu()->actions();
            const auto item = std::find_if(items.begin(), items.end(), [](QAction* action) {
                return action->text() == "Mark all as seen";
            });
            QVERIFY(item != items.end());
            (*item)->trigger();
        } else {
            w.select(words[1].toInt());
            if (words[0] == "look")
                w.window->MarkSeen();
            else if (words[0] == "open")
                w.window->OpenSearchPage();
            else
                w.window->DeleteSelected();
        }
    }
    QCOMPARE(iconShown(shown->icon()), icon);
    // Mark all as seen has something to do while the dot shows, and only then.
    QAction* markAll = shown->contextMenu()->findChild<QAction*>(QStringLiteral("trayMarkAllSeen"));
    QVERIFY(markAll);
    QCOMPARE(markAll->isEnabled(), icon == u"dot");
}

void TestTray::menuActions_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("effects");
    QTest::newRow("Show Tavrin") << "Show Tavrin" << QStringList{"shown"};
    QTest::newRow("Execute All") << "Execute All"
                                 << QStringList{"fetch:http://h/a", "fetch:http://h/b"};
    QTest::newRow("Mark all as seen") << "Mark all as seen" << QStringList{"seen"};
    QTest::newRow("Settings") << "Settings\u2026" << QStringList{"settings"};
    QTest::newRow("Exit") << "Exit" << QStringList{"saved", "closed"};
}

void TestTray::menuActions()
{
    QFETCH(QString, item);
    QFETCH(QStringList, effects);
    TrayWindow w;
    // Closing to the tray is on: Exit ends all the same.
    w.services.settings.insert("Tavrin/Misc/CloseToTray", "1");
    w.run(0, "12");
    w.run(0, "15");
    w.client.opened.clear();
    QVERIFY(w.window->isNew("http://h/a"));
    QVERIFY(!w.window->isVisible());

    w.pick(qPrintable(item));
    QStringList done;
    if (w.window->isVisible())
        done << "shown";
    for (const QByteArray& address : w.client.opened)
        done << "fetch:" + QString::fromUtf8(address);
    if (!w.window->isNew("http://h/a"))
        done << "seen";
    if (w.window->settingsWindow() && w.window->settingsWindow()->isVisible())
        done << "settings";
    if (w.fileBytes() != searchListOf({"a", "b"}))
        done << "saved";
    if (!w.tray().visible)
        done << "closed";
    QCOMPARE(done, effects);
}

void TestTray::clickShowsOrHides()
{
    TrayWindow w;
    QVERIFY(!w.window->isVisible());
    w.tray().click();
    QVERIFY(w.window->isVisible());
    w.tray().click();
    QVERIFY(!w.window->isVisible());
    // A minimised window comes back rather than going.
    w.window->showMinimized();
    w.tray().click();
    QVERIFY(w.window->isVisible());
    QVERIFY(!w.window->isMinimized());
}

void TestTray::closeBox_data()
{
    QTest::addColumn<QString>("setting"); // "<absent>": not stored
    QTest::addColumn<bool>("hides");
    QTest::newRow("absent: closes") << "<absent>" << false;
    QTest::newRow("0: closes") << "0" << false;
    QTest::newRow("1: hides") << "1" << true;
    QTest::newRow(" 1 : hides") << " 1 " << true;
    QTest::newRow("not a number: closes") << "yes" << false;
}

void TestTray::closeBox()
{
    QFETCH(QString, setting);
    QFETCH(bool, hides);
    TrayWindow w;
    if (setting != "<absent>")
        w.services.settings.insert("Tavrin/Misc/CloseToTray", setting);
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w.select(0);
    w.window->DeleteSelected();
    // The close box, as the desktop delivers it.
    w.window->windowHandle()->close();
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.tray().visible, hides);
    QCOMPARE(w.fileBytes(), hides ? searchListOf({"a", "b"}) : searchListOf({"b"}));
}

void TestTray::hiddenWindowRunsOnAndExitSaves()
{
    TrayWindow w;
    w.services.settings.insert("Tavrin/Misc/CloseToTray", "1");
    w.services.answers << "1";
    w.window->AutoCommand();
    w.window->show();
    w.window->close();
    QVERIFY(!w.window->isVisible());
    // The automatic runs go on in the tray.
    w.window->Timer1Tick();
    QCOMPARE(w.results(), (QStringList{"a=12", "b=3"}));
    // Ctrl+Q as Exit does: the list is written and the window goes for good.
    w.window->show();
    QApplication::setActiveWindow(w.window.get());
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QTest::keyClick(w.window.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.window->isVisible());
    QVERIFY(!w.tray().visible);
    QVERIFY(w.fileBytes().contains("\r\n12\r\n"));
}

void TestTray::startAtLoginFromTheMenu()
{
    TrayWindow w;
    QAction* item = w.tray().item("Start at login");
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(item->isChecked());
    QFile entry(configHome() + "/autostart/example.larkfieldworks.Tavrin.desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QVERIFY2(
        text.contains("\nExec=" + autostart::execArgument(QCoreApplication::applicationFilePath()) +
                      " --minimized\n"),
        qPrintable(text));
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!entry.exists());

    // Made elsewhere (by the Settings window, by hand), the check mark shows it when the menu
    // opens.
    QVERIFY(autostart::turnOn("/usr/bin/tavrin").isEmpty());
    emit w.tray().menu->aboutToShow();
    QVERIFY(item->isChecked());
}

void TestTray::autostartEntry_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/tavrin/tavrin"
                           << "/opt/tavrin/tavrin";
    QTest::newRow("blanks") << "/home/u/My Programs/tavrin"
                            << "\"/home/u/My Programs/tavrin\"";
    QTest::newRow("a percent sign") << "/x/100%/tavrin"
                                    << "/x/100%%/tavrin";
    QTest::newRow("quote, dollar, backquote, backslash")
        << "/x/a\"b$c`d\\e/tavrin"
        << "\"/x/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/tavrin\"";
    QTest::newRow("apostrophe and parentheses") << "/x/Bob's (copy)/tavrin"
                                                << "\"/x/Bob's (copy)/tavrin\"";
}

void TestTray::autostartEntry()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(autostart::execArgument(program), exec);
    QVERIFY(!autostart::isOn());
    QCOMPARE(autostart::turnOn(program), QString());
    QVERIFY(autostart::isOn());
    const QString path = autostart::entryPath();
    QCOMPARE(path, configHome() + "/autostart/example.larkfieldworks.Tavrin.desktop");
    QFile entry(path);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    QVERIFY(lines.contains("Exec=" + exec + " --minimized"));
    QVERIFY(lines.contains("Type=Application"));
    const QString verdict = validate(path);
    if (verdict != "<no validator>")
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    QCOMPARE(autostart::turnOff(), QString());
    QVERIFY(!autostart::isOn());
    // Off when already off is no failure.
    QCOMPARE(autostart::turnOff(), QString());
}

void TestTray::autostartFolder_data()
{
    QTest::addColumn<QString>("configHome"); // "<unset>"
    QTest::addColumn<QString>("folder");     // under the home folder
    QTest::newRow("set") << "<home>/elsewhere"
                         << "elsewhere/autostart";
    QTest::newRow("unset") << "<unset>"
                           << ".config/autostart";
    QTest::newRow("empty") << ""
                           << ".config/autostart";
    QTest::newRow("relative, which the desktop ignores") << "relative"
                                                         << ".config/autostart";
}

void TestTray::autostartFolder()
{
    QFETCH(QString, configHome);
    QFETCH(QString, folder);
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    const QString home = QDir::homePath();
    if (configHome == "<unset>")
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QString(configHome).replace("<home>", home).toLocal8Bit());
    const QString path = autostart::entryPath();
    const QString error = autostart::turnOn("/usr/bin/tavrin");
    const bool written =
        QFile::exists(home + '/' + folder + "/example.larkfieldworks.Tavrin.desktop");
    autostart::turnOff();
    qputenv("XDG_CONFIG_HOME", before);
    QCOMPARE(error, QString());
    QCOMPARE(path, home + '/' + folder + "/example.larkfieldworks.Tavrin.desktop");
    QVERIFY(written);
}

void TestTray::minimizedStart_data()
{
    QTest::addColumn<bool>("withTray");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("visible");
    QTest::newRow("a tray: hidden in it") << true << true << false;
    QTest::newRow("no tray: minimised") << false << true << true;
    QTest::newRow("a tray, not minimized: shown") << true << false << true;
}

void TestTray::minimizedStart()
{
    QFETCH(bool, withTray);
    QFETCH(bool, minimized);
    QFETCH(bool, visible);
    TrayWindow w(withTray);
    w.window->presence().showAtStart(minimized);
    QCOMPARE(w.window->isVisible(), visible);
    QCOMPARE(w.window->isMinimized(), minimized && !withTray);
    QCOMPARE(w.services.tray && w.tray().visible, withTray);
    // The icon brings a hidden window.
    if (withTray && !visible) {
        w.tray().click();
        QVERIFY(w.window->isVisible());
    }
}

void TestTray::programEndsOnlyWithTheSavingClose()
{
    QTemporaryDir dir;
    FakeDesktopServices services;
    ScriptedHttpClient client;
    services.identity.directory = dir.path();
    services.hasTray = true;
    services.settings.insert("Tavrin/Misc/CloseToTray", "1");
    QFile list(dir.filePath("search.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(searchListOf({"a", "b"}));
    list.close();

    QStringList steps;
    const int status = Main(
        services, client,
        [&](frmMain& w) {
            // The program ends by the main window's close, never by Qt's rule of the last window.
            QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
            QTimer::singleShot(0, &w, [&] {
                steps << (w.isVisible() ? "shown" : "in the tray");
                // The close box hides; closing the Settings window, the last on the screen,
                // ends nothing.
                w.presence().showYourself();
                w.close();
                w.ShowSettings();
                w.settingsWindow()->close();
                QTimer::singleShot(0, &w, [&] {
                    steps << (w.isVisible() ? "shown" : "still in the tray");
                    w.list()->setCurrentIndex(w.model()->index(0, 0));
                    w.DeleteSelected();
                    // Exit from the tray saves and ends.
                    services.tray->item("Exit")->trigger();
                });
            });
        },
        true);
    QCOMPARE(status, 0);
    QCOMPARE(steps, (QStringList{"in the tray", "still in the tray"}));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), searchListOf({"b"}));
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
