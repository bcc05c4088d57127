#include "app/frmmain.h"
#include "controls/buttonex/buttonex.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/filefaults.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace std::chrono_literals;

namespace {

// The recording services over a program folder of the test's whose list holds one search.
struct OneSearch {
    QTemporaryDir dir;
    FakeDesktopServices services;
    bool written = false;

    OneSearch(const QByteArray& name, const QByteArray& address)
    {
        services.identity.directory = dir.path();
        written =
            dir.isValid() && filefaults::writeFile(dir.filePath("search.txt"),
                                                   name + "\r\nNew\r\nNew\r\n" + address + "\r\n");
    }
};

} // namespace

// The main window's fetch over the real client: a wait on a slow open or a slow page ends in the
// very pump that closed the window.
class TestWindowFetch : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void closeDuringAWait_data();
    void closeDuringAWait();
    void clicksDuringASlowOpen();
    void executeAllShowsEachRowAtItsTurn();
    void rowChangedBeforeItsTurn_data();
    void rowChangedBeforeItsTurn();
    void rowRunByItselfBeforeItsTurn();
    void rowRunByItselfDuringItsTurn();
};

void TestWindowFetch::initTestCase()
{
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestWindowFetch::closeDuringAWait_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("a server that never answers") << false;
    QTest::newRow("a page that stops arriving") << true;
}

void TestWindowFetch::closeDuringAWait()
{
    QFETCH(bool, answers);
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply reply;
    reply.body = pages::filler(3 * ReadSize);
    reply.stallAfter = 100;
    reply.neverAnswer = !answers;
    server.serve("/s", reply);
    // Only the close can end this open or this read before the test runs out of time.
    CurlHttpClient client(120s, 120s);

    OneSearch program("Slow", server.url("/s"));
    QVERIFY(program.written);
    FakeDesktopServices& services = program.services;
    frmMain window(services, client);
    window.list()->setCurrentIndex(window.model()->index(0, 0));

    // The first pump comes before the open, the next ones from within the wait.
    const int closingPump = 5;
    services.onPump = [&] {
        if (services.pumps == closingPump)
            window.close();
    };
    window.ExecuteSelected();

    QVERIFY(services.pumps >= closingPump);
    // At most the pump after the read that came back empty.
    QVERIFY2(services.pumps - closingPump <= 1, qPrintable(QString::number(services.pumps)));
    QCOMPARE(window.model()->row(0).result, "New");
}

void TestWindowFetch::clicksDuringASlowOpen()
{
    // Clicks on Execute while the address opens each start a fetch within it, as clicks during
    // a read do: up to the bound of nested fetches, every one of which then ends.
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply silent;
    silent.neverAnswer = true;
    server.serve("/s", silent);
    CurlHttpClient client(1s, 1s);

    OneSearch program("Silent", server.url("/s"));
    QVERIFY(program.written);
    FakeDesktopServices& services = program.services;
    frmMain window(services, client);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.list()->setCurrentIndex(window.model()->index(0, 0));
    auto* execute = window.findChild<ButtonEx*>("ButtonEx6");
    QVERIFY(execute);
    // Clicks while every fetch under way waits for its answer, until the bound; then a few that
    // it refuses.
    int deepest = 0;
    int refused = 0;
    services.onPump = [&] {
        deepest = std::max(deepest, window.FetchDepth);
        if (server.requests().size() < window.FetchDepth)
            return;
        if (deepest < frmMain::MaxFetchDepth) {
            QTest::mouseClick(execute, Qt::LeftButton);
        } else if (window.FetchDepth == frmMain::MaxFetchDepth && refused < 3) {
            ++refused;
            QTest::mouseClick(execute, Qt::LeftButton);
            QCOMPARE(window.FetchDepth, frmMain::MaxFetchDepth);
        }
    };
    QTest::mouseClick(execute, Qt::LeftButton);

    QCOMPARE(deepest, frmMain::MaxFetchDepth);
    QCOMPARE(refused, 3);
    QCOMPARE(window.FetchDepth, 0);
    QCOMPARE(window.model()->row(0).result, "");
    QVERIFY(services.waitPointer.size() >= 2 * frmMain::MaxFetchDepth);
    QCOMPARE(services.waitPointer.last(), false);
}

void TestWindowFetch::executeAllShowsEachRowAtItsTurn()
{
    // Pages that come in ticks, several under way at once; every search asks for an alert.
    const QList<QByteArray> names{"a", "b", "c", "d", "e", "f"};
    Fixture f(searchListOf(names, true), true);
    f.client.startsAhead = true;
    f.client.openTicks = 3;
    for (const QByteArray& name : names)
        f.client.pages["http://h/" + name] = pages::count("1");
    frmMain& window = f.open();
    QList<int> selectedAtSound;
    QList<QStringList> rowsAtSound;
    QList<qsizetype> noticesAtSound;
    f.services.onSound = [&] {
        selectedAtSound << f.selected();
        rowsAtSound << f.results();
        noticesAtSound << f.services.notices.size();
    };

    window.ExecuteAll();

    QCOMPARE(selectedAtSound, (QList<int>{0, 1, 2, 3, 4, 5}));
    // Each row's alert at its own turn, when the rows after it show nothing of their fetches.
    for (int turn = 0; turn < names.size(); ++turn) {
        for (int row = 0; row < names.size(); ++row)
            QCOMPARE(rowsAtSound[turn][row], names[row] + (row <= turn ? "=1" : "=New"));
        QCOMPARE(noticesAtSound[turn], turn + 1);
    }
    QCOMPARE(f.client.opened.size(), names.size());
    QVERIFY2(f.client.mostOpen > 1, "no page was fetched ahead");
    QCOMPARE(f.client.openSessions, 0);
    QCOMPARE(window.RunningAll, 0);
}

void TestWindowFetch::rowChangedBeforeItsTurn_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("deleted") << true << QStringList{"a=1", "b=1", "d=1"};
    QTest::newRow("edited") << false << QStringList{"a=1", "b=1", "c=7", "d=1"};
}

void TestWindowFetch::rowChangedBeforeItsTurn()
{
    // Row c changes while a is read, with c's fetch ahead under way: that fetch stops.
    QFETCH(bool, deleted);
    QFETCH(QStringList, results);
    const QList<QByteArray> names{"a", "b", "c", "d"};
    Fixture f(searchListOf(names), true);
    f.client.startsAhead = true;
    f.client.openTicks = 5;
    for (const QByteArray& name : names)
        f.client.pages["http://h/" + name] = pages::count("1");
    f.client.pages["http://h/x"] = pages::count("7");
    frmMain& window = f.open();
    bool changed = false;
    f.client.onRead = [&](const QByteArray& address, int) {
        if (address != "http://h/a" || changed)
            return;
        changed = true;
        QVERIFY(f.client.opened.contains("http://h/c"));
        if (deleted) {
            window.model()->removeRowAt(2);
        } else {
            SavedSearch edited = f.row(2);
            edited.address = "http://h/x";
            window.model()->replaceRow(2, edited);
        }
    };

    window.ExecuteAll();

    QVERIFY(changed);
    QCOMPARE(f.results(), results);
    QCOMPARE(f.client.closedUnread, QList<QByteArray>{"http://h/c"});
    QCOMPARE(f.client.opened.count("http://h/c"), 1);
    QCOMPARE(f.client.openSessions, 0);
}

namespace {

// The stretches of runs of an address, latest first, each as "<result> x<runs>".
QStringList stretchesOf(frmMain& window, const QString& address)
{
    QStringList list;
    for (const Stretch& s : window.history().stretches(address))
        list << s.outcome.result + " x" + QString::number(s.runs);
    return list;
}

} // namespace

void TestWindowFetch::rowRunByItselfBeforeItsTurn()
{
    // c's page has been read ahead with 5; then, before c's turn, the page says 9 and the user
    // runs c by itself. Its turn fetches again and writes no 5, in the row or the history.
    const QList<QByteArray> names{"a", "b", "c", "d"};
    Fixture f(searchListOf(names), true);
    f.client.startsAhead = true;
    f.client.openTicks = 2;
    for (const QByteArray& name : names)
        f.client.pages["http://h/" + name] = pages::count("1");
    f.client.pages["http://h/c"] = pages::count("5");
    frmMain& window = f.open();
    bool readAhead = false;
    f.client.onRead = [&](const QByteArray& address, int) {
        readAhead = readAhead || address == "http://h/c";
    };
    bool ranByItself = false;
    f.services.onPump = [&] {
        if (!readAhead || ranByItself || f.selected() >= 2)
            return;
        ranByItself = true;
        f.client.pages["http://h/c"] = pages::count("9");
        f.select(2);
        window.ExecuteSelected();
        QCOMPARE(f.row(2).result, "9");
    };

    window.ExecuteAll();

    QVERIFY(ranByItself);
    QCOMPARE(f.results(), (QStringList{"a=1", "b=1", "c=9", "d=1"}));
    QCOMPARE(stretchesOf(window, "http://h/c"), QStringList{"9 x2"});
    // Ahead, by itself, and again at its turn.
    QCOMPARE(f.client.opened.count("http://h/c"), 3);
    QCOMPARE(f.client.openSessions, 0);
}

void TestWindowFetch::rowRunByItselfDuringItsTurn()
{
    // c's turn waits for the page fetched ahead with 5; meanwhile the page says 11 and the user
    // runs c by itself. The turn's older page then changes nothing.
    const QList<QByteArray> names{"a", "b", "c", "d"};
    Fixture f(searchListOf(names), true);
    f.client.startsAhead = true;
    f.client.openTicks = 2;
    for (const QByteArray& name : names)
        f.client.pages["http://h/" + name] = pages::count("1");
    f.client.pages["http://h/c"] = pages::count("5");
    f.client.openTicksOf["http://h/c"] = 1000;
    frmMain& window = f.open();
    bool ranByItself = false;
    f.services.onPump = [&] {
        if (ranByItself || f.selected() != 2 || f.row(2).result != "New")
            return;
        ranByItself = true;
        f.client.pages["http://h/c"] = pages::count("11");
        window.ExecuteSelected();
        QCOMPARE(f.row(2).result, "11");
    };

    window.ExecuteAll();

    QVERIFY(ranByItself);
    QCOMPARE(f.results(), (QStringList{"a=1", "b=1", "c=11", "d=1"}));
    QCOMPARE(stretchesOf(window, "http://h/c"), QStringList{"11 x1"});
    QCOMPARE(f.client.openSessions, 0);
}

QTEST_MAIN(TestWindowFetch)

#include "tst_windowfetch.moc"
