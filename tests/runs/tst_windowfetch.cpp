#include "app/frmmain.h"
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

// The main window's fetch over the real client: a read that waits on a slow page ends in the
// very pump that closed the window.
class TestWindowFetch : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void closeDuringAStalledRead();
};

void TestWindowFetch::initTestCase()
{
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestWindowFetch::closeDuringAStalledRead()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply reply;
    reply.body = pages::filler(3 * ReadSize);
    reply.stallAfter = 100;
    server.serve("/s", reply);
    // Only the close can end this read before the test runs out of time.
    CurlHttpClient client(5s, 120s);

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

    // The first pump comes before the open, the next ones from within the waiting read.
    const int closingPump = 5;
    services.onPump = [&] {
        if (services.pumps == closingPump)
            window.close();
    };
    window.ExecuteSelected();

    QVERIFY(services.pumps >= closingPump);
    // Only the pump after the read that came back empty.
    QVERIFY2(services.pumps - closingPump <= 1, qPrintable(QString::number(services.pumps)));
    QCOMPARE(window.model()->row(0).result, "New");
}

QTEST_MAIN(TestWindowFetch)

#include "tst_windowfetch.moc"
