// A search that stops working, as the window tells it: one notification, a line in the tray's
// tooltip and the History window, told again only after the search has worked.
#include "app/historywindow.h"
#include "history/historystore.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pages.h"

#include <QLabel>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kLine = QStringLiteral("a has stopped working");
const QString kText = QStringLiteral("a has not worked since 12 Dec 14:05: no count on the page");

// The searches a (whose page holds no count) and b on a desktop with a tray, the history's clock
// in the test's hands.
struct Window : Fixture {
    QDateTime now{QDate(2026, 12, 12), QTime(14, 5), Qt::UTC};

    explicit Window(bool notify) : Fixture(searchListOf({"a", "b"}), true)
    {
        services.hasTray = true;
        if (!notify)
            services.settings.insert("Tavrin/Misc/Notify", "0");
        client.pages["http://h/a"] = pages::filler(500);
        client.pages["http://h/b"] = pages::count("3");
        open();
        window->history().setClock([this] { return now; });
    }
    // Runs a by itself, hours after its last run.
    void runA(int hours)
    {
        now = now.addSecs(hours * 3600);
        select(0);
        window->ExecuteSelected();
    }
    // The tooltip's lines after the first.
    QStringList trayLines() const { return services.tray->toolTip.split('\n').mid(1); }
    QStringList bodies() const
    {
        QStringList b;
        for (const auto& n : services.notices)
            b << n.body;
        return b;
    }
};

} // namespace

class TestStoppedTold : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The times in the texts are the test's own.
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

private slots:
    void toldOnceUntilItWorks_data();
    void toldOnceUntilItWorks();
    void theNotificationShowsTheWindow();
};

void TestStoppedTold::toldOnceUntilItWorks_data()
{
    QTest::addColumn<bool>("notify");
    QTest::newRow("notifications on") << true;
    QTest::newRow("notifications off: the tray and the History window still tell") << false;
}

void TestStoppedTold::toldOnceUntilItWorks()
{
    QFETCH(bool, notify);
    Window w(notify);
    w.runA(0);
    w.runA(12);
    QVERIFY(w.bodies().isEmpty());
    QVERIFY(!w.trayLines().contains(kLine));

    w.runA(12);
    QCOMPARE(w.bodies(), notify ? QStringList{kText} : QStringList());
    if (notify)
        QCOMPARE(w.services.notices.back().summary, "a");
    QVERIFY2(w.trayLines().contains(kLine), qPrintable(w.services.tray->toolTip));

    // Told once.
    w.runA(12);
    QCOMPARE(w.bodies().size(), notify ? 1 : 0);

    // The History window says it, and follows the runs.
    w.select(0);
    w.window->ShowHistory();
    HistoryWindow* history = w.window->historyWindow("http://h/a");
    QVERIFY(history);
    auto* stopped = history->findChild<QLabel*>("lStopped");
    QVERIFY(stopped);
    QVERIFY(!stopped->isHidden());
    QCOMPARE(stopped->text(), kText);

    // Mended: nothing is told any more.
    w.client.pages["http://h/a"] = pages::count("7");
    w.runA(1);
    QVERIFY(!w.trayLines().contains(kLine));
    QVERIFY(stopped->isHidden());
    QCOMPARE(w.bodies().size(), notify ? 1 : 0);

    // Broken again: told again once the rule holds anew, in the same notification's place.
    w.client.pages["http://h/a"] = pages::filler(500);
    w.runA(1);
    w.runA(12);
    w.runA(12);
    QVERIFY(w.trayLines().contains(kLine));
    QVERIFY(!stopped->isHidden());
    QCOMPARE(w.bodies().size(), notify ? 2 : 0);
    if (notify)
        QCOMPARE(w.services.notices.at(1).tag, w.services.notices.at(0).tag);
}

void TestStoppedTold::theNotificationShowsTheWindow()
{
    Window w(true);
    w.runA(0);
    w.runA(12);
    w.runA(12);
    QCOMPARE(w.services.notices.size(), 1);
    QVERIFY(!w.window->isVisible());
    w.services.notices.back().onOpen();
    QVERIFY(w.window->isVisible());
}

QTEST_MAIN(TestStoppedTold)
#include "tst_stoppedtold.moc"
