#include "app/frmmain.h"
#include "controls/buttonex/buttonex.h"
#include "list/searchlistmodel.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace std::chrono_literals;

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

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeDesktopServices services;
    services.identity.directory = dir.path();
    QFile list(dir.filePath("search.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Slow\r\nNew\r\nNew\r\n" + server.url("/s") + "\r\n");
    list.close();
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

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeDesktopServices services;
    services.identity.directory = dir.path();
    QFile list(dir.filePath("search.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Silent\r\nNew\r\nNew\r\n" + server.url("/s") + "\r\n");
    list.close();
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

QTEST_MAIN(TestWindowFetch)

#include "tst_windowfetch.moc"
