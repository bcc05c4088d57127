/*
 * Drives the main window through Execute, which runs the selected row, and Execute All, which runs
 * every row first to last, using a scripted client and services. The tests check each row's
 * outcome, the countdown, what is painted, and what happens when the window is re-entered
 * mid-fetch. The client's onOpen and onRead hooks and the services' onPump and onSound hooks run
 * inside a fetch. Tests use them to select, delete, tick the timer, click buttons or close the
 * window while a run is under way. Afterwards, RunningAll, FetchDepth and MinutesLeft are read
 * back to check the nesting guards and the timer state.
 */
#include "controls/buttonex/buttonex.h"
#include "tests/support/mainwindowfixture.h"

#include <QPaintEvent>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

// The count sits inside a script element here, in the same quoted form the runs read.
QByteArray page(const QByteArray& count)
{
    return "<html><script>var searchResultTotal = \"" + count + "\";</script></html>";
}

// Searches a, b, c... whose pages all say 1.
struct Runs : Fixture {
    explicit Runs(const QList<QByteArray>& names, const QString& interval = "0")
        : Fixture(searchListOf(names), true)
    {
        for (const QByteArray& name : names)
            client.pages["http://h/" + name] = page("1");
        services.settings.insert("Tavrin/Misc/Timer", interval);
        open();
    }
};

} // namespace

class TestSearchRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void executeWritesTheOutcome_data();
    void executeWritesTheOutcome();
    void executeWithoutSelectionDoesNothing();
    void executeAllRunsFirstToLast_data();
    void executeAllRunsFirstToLast();
    void executeAllOnEmptyListRewritesTheCountdown();
    void executeAllShowsEachPaintedRowInView();
    void executeAllShowsASlowRowWhileItWaits();
    void theRowTakenAtTheStartGetsTheOutcome();
    void rowDeletedDuringItsFetchTakesNoOutcome();
    void tickInsideExecuteStartsExecuteAllWithinIt();
    void executeAllInsideExecuteAllHoldsTicksBack();
    void clicksDuringExecuteAll_data();
    void clicksDuringExecuteAll();
    void clickStormDuringAFetch();
    void closingDuringARunWritesTheListAndStops();
};

void TestSearchRuns::executeWritesTheOutcome_data()
{
    QTest::addColumn<QByteArray>("body"); // "<fail>" when the address doesn't open
    QTest::addColumn<bool>("alertMark");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("sounds");
    const int plain = int(RowIcon::Plain), matches = int(RowIcon::Matches),
              alert = int(RowIcon::Alert);
    QTest::newRow("12 with alert mark") << page("12") << true << "12" << alert << 1;
    QTest::newRow("12 without") << page("12") << false << "12" << matches << 0;
    QTest::newRow("0 with alert mark") << page("0") << true << "0" << plain << 0;
    QTest::newRow("1,234 grouped") << page("1,234") << false << "1,234" << matches << 0;
    // 0.5 gives no alert while 0.6 and 1.5 do, so the alert rests on a rounded count and 0.5
    // rounds to zero here.
    QTest::newRow("0.5 has no whole item") << page("0.5") << true << "0.5" << plain << 0;
    QTest::newRow("0.6 alerts once without a whole item")
        << page("0.6") << true << "0.6" << alert << 1;
    QTest::newRow("1.5 rounds to 2") << page("1.5") << true << "1.5" << alert << 1;
    // 99999999999 exceeds 32 bits, yet the row keeps the full text and alerts once.
    QTest::newRow("beyond 32 bits saturates")
        << page("99999999999") << true << "99999999999" << alert << 1;
    // The too-many text after a valid count still turns the result into "+++".
    QTest::newRow("too many") << page("5") + " Your search would return too many items" << true
                              << "+++" << plain << 0;
    QTest::newRow("no count") << QByteArray("<html>nothing</html>") << true << "Error" << plain
                              << 0;
    QTest::newRow("address fails to open") << QByteArray("<fail>") << true << "" << plain << 0;
}

void TestSearchRuns::executeWritesTheOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, alertMark);
    QFETCH(QString, result);
    QFETCH(int, icon);
    QFETCH(int, sounds);
    // The trailing space is the alert mark, and it must survive the run in the stored address.
    const QByteArray stored = QByteArray("http://h/p") + (alertMark ? " " : "");
    Fixture f("Coins\r\nNew\r\nNew\r\n" + stored + "\r\n", true);
    if (body != "<fail>")
        f.client.pages["http://h/p"] = body;
    frmMain& w = f.open();
    f.select(0);
    QCOMPARE(f.selected(), 0);
    // The sound plays before the alert icon is set.
    QList<RowIcon> iconWhileSounding;
    // Records the row's icon each time a sound plays, so the check below can confirm that the
    // alert icon comes only after the sound.
    f.services.onSound = [&] { iconWhileSounding << f.row(0).icon; };
    w.ExecuteSelected();
    QCOMPARE(f.client.opened, QList<QByteArray>{"http://h/p"});
    QCOMPARE(f.row(0).lastRun, f.services.timeText);
    QCOMPARE(f.row(0).result, result);
    QCOMPARE(int(f.row(0).icon), icon);
    QCOMPARE(f.services.sounds.size(), sounds);
    for (RowIcon seen : iconWhileSounding)
        QVERIFY(seen != RowIcon::Alert);
    QCOMPARE(f.row(0).address, QString::fromLatin1(stored));
    QCOMPARE(f.services.log.last(), QStringLiteral("PumpEvents"));
}

void TestSearchRuns::executeWithoutSelectionDoesNothing()
{
    Runs r({"a", "b"});
    // No row is selected, so Execute returns before opening anything or pumping events.
    r.window->ExecuteSelected();
    QCOMPARE(r.client.opened.size(), 0);
    QCOMPARE(r.services.pumps, 0);
}

void TestSearchRuns::executeAllRunsFirstToLast_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("label");
    // With automatic runs on, the label shows the interval after Execute All. With them off, it
    // stays empty. MinutesLeft ends equal to the interval either way.
    QTest::newRow("automatic runs on") << "5"
                                       << "5 minutes until next run...";
    QTest::newRow("automatic runs off") << "0"
                                        << "";
}

void TestSearchRuns::executeAllRunsFirstToLast()
{
    QFETCH(QString, interval);
    QFETCH(QString, label);
    Runs r({"a", "b", "c"}, interval);
    const QByteArray before = r.fileBytes();
    QList<int> selectedAtOpen, runningAtOpen;
    // Captures the selection and the run-all flag at each open, giving one entry per fetched row.
    r.client.onOpen = [&](const QByteArray&) {
        selectedAtOpen << r.selected();
        runningAtOpen << r.window->RunningAll;
    };
    r.window->ExecuteAll();
    QCOMPARE(r.client.opened, (QList<QByteArray>{"http://h/a", "http://h/b", "http://h/c"}));
    QCOMPARE(selectedAtOpen, (QList<int>{0, 1, 2}));
    QCOMPARE(runningAtOpen, (QList<int>{1, 1, 1}));
    QCOMPARE(r.window->RunningAll, 0);
    QCOMPARE(r.selected(), 2);
    QCOMPARE(r.results(), (QStringList{"a=1", "b=1", "c=1"}));
    QCOMPARE(r.countdown(), label);
    QCOMPARE(r.window->MinutesLeft, interval.toInt());
    // Runs change only the list in memory.
    QCOMPARE(r.fileBytes(), before);
}

void TestSearchRuns::executeAllOnEmptyListRewritesTheCountdown()
{
    // An empty list with a 5-minute timer. One tick brings MinutesLeft to 4, and the label is then
    // made stale. Execute All must rewrite it to "4 minutes" even with no row to run.
    Runs r({}, "5");
    r.window->Timer1Tick();
    r.child<QLabel>("lCountdown")->setText("stale");
    r.window->ExecuteAll();
    QCOMPARE(r.countdown(), QStringLiteral("4 minutes until next run..."));
    QCOMPARE(r.window->MinutesLeft, 4);
}

// Counts the list's paints and checks each: the row being run is in view, and the paint covers it.
class RowPaints : public QObject {
public:
    // Paint events for the list arrive at its viewport, so the filter is installed there rather
    // than on the view.
    explicit RowPaints(QTreeView* list) : m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }
    int paints = 0;
    QStringList faults;

protected:
    // For each paint, checks that the current row's rectangle lies inside the viewport and inside
    // the painted region, and records a fault otherwise. The event is always passed on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QModelIndex current = m_list->currentIndex();
            const QRect row = m_list->visualRect(current);
            if (!m_list->viewport()->rect().contains(row))
                faults << QStringLiteral("row %1 out of view").arg(current.row());
            else if (!static_cast<QPaintEvent*>(event)->region().contains(row))
                faults << QStringLiteral("row %1 not painted").arg(current.row());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeView* m_list;
};

void TestSearchRuns::executeAllShowsEachPaintedRowInView()
{
    // Far more searches than the list shows, each slow enough that a run spans many frames.
    QList<QByteArray> names;
    // Sixty rows, more than the window shows, force the view to scroll as the run moves down.
    for (int i = 0; i < 60; ++i)
        names << "s" + QByteArray::number(i);
    Runs r(names);
    // A 2 ms pause per open lets frames be painted between rows.
    r.client.onOpen = [](const QByteArray&) { QThread::msleep(2); };
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    RowPaints paints(r.window->list());
    r.window->ExecuteAll();
    QCOMPARE(r.selected(), 59);
    // At least two paints shows the list was painted during the run, not only once at its end.
    QVERIFY2(paints.paints >= 2, qPrintable(QString::number(paints.paints)));
    QCOMPARE(paints.faults, QStringList());
    const QRect last = r.window->list()->visualRect(r.window->model()->index(59, 0));
    QVERIFY(r.window->list()->viewport()->rect().contains(last));
    // Afterwards the list follows the selection again as it moves.
    QVERIFY(r.window->list()->hasAutoScroll());
    r.select(0);
    QVERIFY(r.window->list()->viewport()->rect().contains(
        r.window->list()->visualRect(r.window->model()->index(0, 0))));
}

void TestSearchRuns::executeAllShowsASlowRowWhileItWaits()
{
    QList<QByteArray> names;
    for (int i = 0; i < 30; ++i)
        names << "s" + QByteArray::number(i);
    Runs r(names);
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    // Each page takes longer than a frame, and the window handles its events meanwhile.
    QStringList outOfView;
    // Each open sleeps 30 ms and then handles pending events, as a slow page would. The current
    // row must still be in view when that happens.
    r.client.onOpen = [&](const QByteArray&) {
        QThread::msleep(30);
        QCoreApplication::processEvents();
        QTreeView* list = r.window->list();
        if (!list->viewport()->rect().contains(list->visualRect(list->currentIndex())))
            outOfView << QString::number(list->currentIndex().row());
    };
    r.window->ExecuteAll();
    QCOMPARE(r.selected(), 29);
    QCOMPARE(outOfView, QStringList());
}

void TestSearchRuns::theRowTakenAtTheStartGetsTheOutcome()
{
    Runs r({"a", "b"});
    r.select(0);
    // Moving the selection to b mid-read must leave b untouched ("New") and give a its count.
    r.client.onRead = [&](const QByteArray&, int) { r.select(1); };
    r.window->ExecuteSelected();
    QCOMPARE(r.results(), (QStringList{"a=1", "b=New"}));
}

void TestSearchRuns::rowDeletedDuringItsFetchTakesNoOutcome()
{
    Runs r({"a", "b", "c"});
    // When b is read, b is the selected row, so b is the one deleted. The run then carries on with
    // c.
    r.client.onRead = [&](const QByteArray& address, int) {
        if (address == "http://h/b")
            r.window->DeleteSelected();
    };
    r.window->ExecuteAll();
    // b went while it was fetched; the run goes on with the rows that are left.
    QCOMPARE(r.results(), (QStringList{"a=1", "c=1"}));
    QCOMPARE(r.client.opened, (QList<QByteArray>{"http://h/a", "http://h/b", "http://h/c"}));
}

void TestSearchRuns::tickInsideExecuteStartsExecuteAllWithinIt()
{
    Runs r({"a", "b", "c"}, "1");
    r.select(1);
    bool ticked = false;
    r.client.onRead = [&](const QByteArray& address, int) {
        if (address == "http://h/b" && !ticked) {
            ticked = true;
            // Pages fetched from here on say 2; the interrupted fetch still reads its own 1.
            for (const char* name : {"a", "b", "c"})
                r.client.pages[QByteArray("http://h/") + name] = page("2");
            // The tick fires inside Execute of b and starts Execute All within it, which fetches
            // a, b and c with the new count of 2. The outer Execute then finishes and writes its
            // own 1 into b.
            r.window->Timer1Tick();
        }
    };
    r.window->ExecuteSelected();
    QCOMPARE(r.client.opened,
             (QList<QByteArray>{"http://h/b", "http://h/a", "http://h/b", "http://h/c"}));
    // The interrupted Execute writes its own outcome into its own row, last.
    QCOMPARE(r.results(), (QStringList{"a=2", "b=1", "c=2"}));
    QCOMPARE(r.countdown(), QStringLiteral("1 minutes until next run..."));
}

void TestSearchRuns::executeAllInsideExecuteAllHoldsTicksBack()
{
    Runs r({"a", "b"}, "1");
    bool nested = false;
    // Only the first read makes the nested calls. Later reads, including the outer run's read of
    // b, return at once.
    r.client.onRead = [&](const QByteArray&, int) {
        if (nested)
            return;
        nested = true;
        // A second Execute All does not start within the first.
        r.window->ExecuteAll();
        // The outer run goes on: a tick now does nothing.
        r.window->Timer1Tick();
    };
    r.window->ExecuteAll();
    // Only two opens means the inner Execute All fetched nothing. MinutesLeft staying at 1 means
    // the tick was ignored.
    QCOMPARE(r.client.opened, (QList<QByteArray>{"http://h/a", "http://h/b"}));
    QCOMPARE(r.window->RunningAll, 0);
    QCOMPARE(r.window->MinutesLeft, 1);
}

void TestSearchRuns::clicksDuringExecuteAll_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<QByteArray>>("opened");
    // ButtonEx5 starts Execute All and ButtonEx6 runs Execute. The test starts the run itself with
    // ButtonEx5.
    QTest::newRow("Execute All again fetches nothing more")
        << "ButtonEx5" << QList<QByteArray>{"http://h/a", "http://h/b", "http://h/c"};
    // The click finds a selected, since the run has just selected it.
    QTest::newRow("Execute runs the selected row within it")
        << "ButtonEx6" << QList<QByteArray>{"http://h/a", "http://h/a", "http://h/b", "http://h/c"};
}

void TestSearchRuns::clicksDuringExecuteAll()
{
    QFETCH(QString, button);
    QFETCH(QList<QByteArray>, opened);
    Runs r({"a", "b", "c"});
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    auto* target = r.child<ButtonEx>(qPrintable(button));
    bool clicked = false;
    // Clicks the target once, at the first pump after a page has been opened, so the click lands
    // while Execute All is running.
    r.services.onPump = [&] {
        if (clicked || r.client.opened.isEmpty())
            return;
        clicked = true;
        QTest::mouseClick(target, Qt::LeftButton);
    };
    QTest::mouseClick(r.child<ButtonEx>("ButtonEx5"), Qt::LeftButton);
    QVERIFY(clicked);
    QCOMPARE(r.client.opened, opened);
    QCOMPARE(r.results(), (QStringList{"a=1", "b=1", "c=1"}));
    QCOMPARE(r.window->RunningAll, 0);
}

void TestSearchRuns::clickStormDuringAFetch()
{
    // A page without a count, read in small pieces: a fetch that goes on while the clicks come.
    Runs r({"a"});
    // 100,000 dots with no count, read 100 bytes at a time, keep one fetch pumping events for many
    // reads.
    r.client.pages["http://h/a"] = QByteArray(100 * 1000, '.');
    r.client.readSizes = {100};
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    r.select(0);
    auto* execute = r.child<ButtonEx>("ButtonEx6");
    const int burst = 40;
    int clicks = 0;
    int deepest = 0;
    int mostSessions = 0;
    // Each pump records the deepest nested fetch and the most open client sessions, then clicks
    // Execute again until 40 clicks have been made.
    r.services.onPump = [&] {
        deepest = std::max(deepest, r.window->FetchDepth);
        mostSessions = std::max(mostSessions, r.client.openSessions);
        if (clicks < burst) {
            ++clicks;
            QTest::mouseClick(execute, Qt::LeftButton);
        }
    };
    QTest::mouseClick(execute, Qt::LeftButton);
    QCOMPARE(clicks, burst);
    // Nesting reaches the limit but goes no deeper, and open sessions never exceed it. So clicks
    // past the limit start no new fetch.
    QCOMPARE(deepest, frmMain::MaxFetchDepth);
    QVERIFY2(mostSessions <= frmMain::MaxFetchDepth, qPrintable(QString::number(mostSessions)));
    QCOMPARE(r.window->FetchDepth, 0);
    // Every fetch that was started ended and wrote its row.
    QCOMPARE(r.client.openSessions, 0);
    // The page has no count, so every fetch that ran writes "Error".
    QCOMPARE(r.results(), QStringList{"a=Error"});
    // Once the storm is over, Execute works as before.
    r.client.pages["http://h/a"] = page("3");
    const qsizetype before = r.client.opened.size();
    QTest::mouseClick(execute, Qt::LeftButton);
    QCOMPARE(r.client.opened.size(), before + 1);
    QCOMPARE(r.results(), QStringList{"a=3"});
}

void TestSearchRuns::closingDuringARunWritesTheListAndStops()
{
    Runs r({"a", "b", "c"});
    r.window->show();
    // Closes the window while b is being read. The run must stop there, so c is never opened.
    r.client.onRead = [&](const QByteArray& address, int) {
        if (address == "http://h/b")
            r.window->close();
    };
    r.window->ExecuteAll();
    QVERIFY(!r.window->isVisible());
    QCOMPARE(r.client.opened, (QList<QByteArray>{"http://h/a", "http://h/b"}));
    // The list as it stood at the close: a's outcome in, b's fetch abandoned.
    QCOMPARE(r.fileBytes(), QByteArray("a\r\n" + r.services.timeText.toUtf8() +
                                       "\r\n1\r\nhttp://h/a\r\nb\r\nNew\r\nNew\r\nhttp://h/b\r\n"
                                       "c\r\nNew\r\nNew\r\nhttp://h/c\r\n"));
    QCOMPARE(r.results(), (QStringList{"a=1", "b=New", "c=New"}));
}

QTEST_MAIN(TestSearchRuns)
#include "tst_searchruns.moc"
