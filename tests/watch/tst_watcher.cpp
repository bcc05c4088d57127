// Runs of a list without a window: every row in turn with its page fetched ahead, a pass stopped
// between two rows or closed in the middle of a fetch, and an alert decided before the row shows
// it.
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/pages.h"
#include "tests/support/scriptedhttpclient.h"
#include "watch/watcher.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Searches a, b, c... at http://h/<name>, each page counting n, and a watcher over them.
struct List {
    QTemporaryDir dir;
    FakeDesktopServices services;
    ScriptedHttpClient client;
    HistoryStore history{dir.filePath("history.sqlite")};
    SearchListModel model;
    Watcher watcher{services, client, history, model};

    explicit List(const QList<QByteArray>& names, const QByteArray& count = "3", bool alert = false)
    {
        client.startsAhead = true;
        client.openTicks = 2;
        QList<SavedSearch> rows;
        for (const QByteArray& name : names) {
            client.pages["http://h/" + name] = pages::count(count);
            rows.append({QString::fromLatin1(name), "New", "New",
                         "http://h/" + QString::fromLatin1(name) + (alert ? " " : ""),
                         RowIcon::Plain});
        }
        model.appendRows(rows);
    }
    // "name=result" of every row, first to last.
    QStringList results() const
    {
        QStringList r;
        for (const SavedSearch& row : model.rows())
            r << row.name + "=" + row.result;
        return r;
    }
    // Every row in turn, each run as its turn comes; the rows run, by name.
    QStringList runAll()
    {
        QStringList ran;
        watcher.runAll([&](const QPersistentModelIndex& row) {
            if (const std::optional<RowRun> run = watcher.runRow(row)) {
                QVERIFY(run->atTurn);
                ran << run->row.name;
            }
        });
        return ran;
    }
};

} // namespace

class TestWatcher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void runsEveryRowInTurn();
    void rowByItself();
    void stopEndsAfterTheRowUnderWay();
    void closeEndsTheFetchUnderWay();
    void alertDueBeforeTheRowShowsIt();
    void aSearchThatStopsWorkingIsToldOnce();
    void clientWritesDownAtTheEndOfEachPass();
    void userAgentSettingReachesTodaysRequests_data();
    void userAgentSettingReachesTodaysRequests();
};

void TestWatcher::runsEveryRowInTurn()
{
    List list({"a", "b", "c", "d"});

    QCOMPARE(list.runAll(), (QStringList{"a", "b", "c", "d"}));

    QCOMPARE(list.results(), (QStringList{"a=3", "b=3", "c=3", "d=3"}));
    for (const SavedSearch& row : list.model.rows()) {
        QCOMPARE(row.lastRun, list.services.timeText);
        QCOMPARE(row.icon, RowIcon::Matches);
        QCOMPARE(list.history.stretches(row.address).size(), 1);
    }
    QVERIFY2(list.client.mostOpen > 1, "no page was fetched ahead");
    QCOMPARE(list.client.opened.size(), 4);
    QCOMPARE(list.client.openSessions, 0);
    QVERIFY(!list.watcher.isRunningAll());
}

void TestWatcher::rowByItself()
{
    List list({"a", "b"});
    QSignalSpy noted(&list.watcher, &Watcher::runNoted);

    const std::optional<RowRun> run = list.watcher.runRow(list.model.index(1, 0));

    QVERIFY(run);
    QVERIFY(!run->atTurn);
    QCOMPARE(run->fetched.result, "3");
    QCOMPARE(list.results(), (QStringList{"a=New", "b=3"}));
    QCOMPARE(list.client.opened, QList<QByteArray>{"http://h/b"});
    QCOMPARE(noted.size(), 1);
    QCOMPARE(noted.at(0).at(0).toString(), "http://h/b");
}

void TestWatcher::stopEndsAfterTheRowUnderWay()
{
    // Stopped while b's page is read: b still takes its result, and nothing after it runs.
    List list({"a", "b", "c", "d"});
    list.client.onRead = [&](const QByteArray& address, int) {
        if (address == "http://h/b")
            list.watcher.stop();
    };

    QCOMPARE(list.runAll(), (QStringList{"a", "b"}));

    QCOMPARE(list.results(), (QStringList{"a=3", "b=3", "c=New", "d=New"}));
    QVERIFY(list.history.stretches("http://h/c").isEmpty());
    // The fetches ahead of the rows left end with the pass.
    QCOMPARE(list.client.openSessions, 0);
    // A later pass runs every row again.
    list.client.onRead = {};
    QCOMPARE(list.runAll(), (QStringList{"a", "b", "c", "d"}));
}

void TestWatcher::closeEndsTheFetchUnderWay()
{
    // Closed while b's page is read: b takes no outcome, and no row after it runs.
    List list({"a", "b", "c"});
    list.client.onRead = [&](const QByteArray& address, int) {
        if (address == "http://h/b")
            list.watcher.close();
    };

    QCOMPARE(list.runAll(), (QStringList{"a"}));

    QCOMPARE(list.results(), (QStringList{"a=3", "b=New", "c=New"}));
    QVERIFY(list.history.stretches("http://h/b").isEmpty());
    QCOMPARE(list.client.openSessions, 0);
    // Nothing runs any more.
    QVERIFY(!list.watcher.runRow(list.model.index(2, 0)));
    QCOMPARE(list.results(), (QStringList{"a=3", "b=New", "c=New"}));
}

void TestWatcher::alertDueBeforeTheRowShowsIt()
{
    List list({"a"}, "12", true);
    QList<RowIcon> iconAtAlert;
    QList<QString> resultAtAlert;
    connect(&list.watcher, &Watcher::alertDue, this,
            [&](const QPersistentModelIndex& row, const SavedSearch& search,
                const std::optional<history::NewSince>& fresh) {
                iconAtAlert << list.model.row(row.row()).icon;
                resultAtAlert << search.result;
                // The first count is the seen one: nothing is new yet.
                QVERIFY(!fresh);
            });

    const std::optional<RowRun> run = list.watcher.runRow(list.model.index(0, 0));

    QVERIFY(run && run->alert);
    // The alert sounds over the row's new result, before its icon turns.
    QCOMPARE(iconAtAlert, QList<RowIcon>{RowIcon::Matches});
    QCOMPARE(resultAtAlert, QList<QString>{"12"});
    QCOMPARE(list.model.row(0).icon, RowIcon::Alert);
    QCOMPARE(run->row.icon, RowIcon::Alert);
    // Under AlertOn=new, a search that isn't new sounds nothing.
    list.services.settings["Tavrin/Misc/AlertOn"] = "new";
    const std::optional<RowRun> again = list.watcher.runRow(list.model.index(0, 0));
    QVERIFY(again && !again->alert);
    QCOMPARE(iconAtAlert.size(), 1);
    QCOMPARE(list.model.row(0).icon, RowIcon::Matches);
}

void TestWatcher::aSearchThatStopsWorkingIsToldOnce()
{
    // Its page holds no count, run by itself twelve hours apart; then the page mends.
    List list({"a"});
    list.client.pages["http://h/a"] = pages::filler(500);
    QDateTime now(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC);
    list.history.setClock([&] { return now; });
    QSignalSpy told(&list.watcher, &Watcher::stoppedWorking);
    QStringList marks;
    for (int i = 0; i < 6; ++i) {
        if (i == 5)
            list.client.pages["http://h/a"] = pages::count("4");
        const std::optional<RowRun> run = list.watcher.runRow(list.model.index(0, 0));
        QVERIFY(run);
        marks << QStringLiteral("%1%2").arg(run->stoppedBefore ? "s" : "-",
                                            run->stopped ? "S" : "-");
        now = now.addSecs(12 * 3600);
    }

    QCOMPARE(marks, (QStringList{"--", "--", "-S", "sS", "sS", "s-"}));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).value<QPersistentModelIndex>(), list.model.index(0, 0));
    QCOMPARE(told.at(0).at(1).value<SavedSearch>().result, "Error");
    const auto stopped = told.at(0).at(2).value<history::Stopped>();
    QCOMPARE(stopped.since, QDateTime(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC));
    QCOMPARE(stopped.reason, "no count on the page");
    QVERIFY(!list.history.stopped("http://h/a"));
}

void TestWatcher::clientWritesDownAtTheEndOfEachPass()
{
    // What the client keeps from one session to the next (the sites that asked for https only)
    // is written once a pass, not once a row: a run of every row is one pass, a row by itself
    // another.
    List list({"a", "b", "c"});
    int flushesDuringThePass = -1;
    list.watcher.runAll([&](const QPersistentModelIndex& row) {
        list.watcher.runRow(row);
        if (row.row() == 2)
            flushesDuringThePass = list.client.flushes;
    });
    QCOMPARE(flushesDuringThePass, 0);
    QCOMPARE(list.client.flushes, 1);
    list.watcher.runRow(list.model.index(1, 0));
    QCOMPARE(list.client.flushes, 2);
}

void TestWatcher::userAgentSettingReachesTodaysRequests_data()
{
    QTest::addColumn<bool>("pass"); // every row in turn, or the row by itself
    QTest::newRow("every row in turn") << true;
    QTest::newRow("a row by itself") << false;
}

void TestWatcher::userAgentSettingReachesTodaysRequests()
{
    QFETCH(bool, pass);
    List list({});
    list.services.settings.insert("Tavrin/Net/UserAgent", "MyAgent/2.0");
    const QByteArray todays = "https://www.ebay.co.uk/sch/i.html?_nkw=clock";
    const QByteArray classic = "http://h/search/search.dll?MfcISAPICommand=GetResult&query=clock";
    for (const QByteArray& address : {todays, classic}) {
        list.client.pages[address] = pages::count("4");
        list.model.append({"s", "New", "New", QString::fromLatin1(address), RowIcon::Plain});
    }
    if (pass) {
        list.runAll();
    } else {
        for (int row = 0; row < 2; ++row)
            list.watcher.runRow(list.model.index(row, 0));
    }
    QCOMPARE(list.results(), (QStringList{"s=4", "s=4"}));
    QCOMPARE(list.client.opened, (QList<QByteArray>{todays, classic}));
    QCOMPARE(list.client.requestHeaders,
             (QList<RequestHeaders>{{"MyAgent/2.0", "en-GB"}, RequestHeaders()}));
}

QTEST_MAIN(TestWatcher)
#include "tst_watcher.moc"
