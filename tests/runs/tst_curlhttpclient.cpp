/*
 * Runs CurlHttpClient against a local TestHttpServer and checks the request lines and headers it
 * sends, how it follows redirects and proxies, and the result text GetResultCount draws from each
 * page. It also checks the reasons recorded in FetchOutcome, the size, stall and time limits, how
 * reads split a body, and event pumping while waiting. init gives every test function a fresh
 * server and a client built with 5 s and 2 s, and cleanup destroys the client before the server.
 * Each test configures paths with serve, fetches through fetch or outcomeOf with a
 * FakeDesktopServices, or opens a session and reads it directly, then inspects the server's
 * recorded requests.
 */
#include "runs/curl/curlhttpclient.h"
#include "runs/fetchoutcome.h"
#include "runs/resultcount.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/fetchoutcomeprint.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace pages;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;
using Framing = TestHttpServer::Reply::Framing;

// Lets Reply be the type of a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(TestHttpServer::Reply)

class TestCurlHttpClient : public QObject {
    Q_OBJECT

public:
    // QTest's main calls initMain before the application object exists, so every standard path the
    // client might use is a test-mode one.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void request();
    void noCookiesAcrossRedirect();
    void proxyFromEnvironment();
    void pages_data();
    void pages();
    void outcomes_data();
    void outcomes();
    void pageLimits_data();
    void pageLimits();
    void readSizes_data();
    void readSizes();
    void readsUpToTheSizeLimit_data();
    void readsUpToTheSizeLimit();
    void pumpsWhileWaiting();
    void refusedConnection();
    void refusedAddresses();
    void stopsEarlyOnLargePage();

private:
    // Returns only the result text; each call gets its own fake services, so nothing carries over
    // between fetches.
    QString fetch(const QByteArray& address)
    {
        FakeDesktopServices services;
        return GetResultCount(QString::fromLatin1(address), *m_client, services);
    }
    // Also fills a FetchOutcome and warns, without failing, when its result disagrees with the
    // returned text.
    FetchOutcome outcomeOf(const QByteArray& address, HttpClient& client)
    {
        FakeDesktopServices services;
        FetchOutcome outcome;
        const QString result =
            GetResultCount(QString::fromLatin1(address), client, services, &outcome);
        if (result != outcome.result)
            qWarning("the outcome's result differs from the result text");
        return outcome;
    }

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<CurlHttpClient> m_client;
};

void TestCurlHttpClient::initTestCase()
{
    // Requests go to 127.0.0.1 straight, whatever the machine's proxy.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestCurlHttpClient::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
    // In pageLimits the second argument is the stall limit, so this client stalls out after 2 s
    // without bytes.
    m_client = std::make_unique<CurlHttpClient>(5s, 2s);
}

void TestCurlHttpClient::cleanup()
{
    m_client.reset();
    m_server.reset();
}

void TestCurlHttpClient::request()
{
    // The address goes out as it is, dots, pluses and escapes included, with nothing of ours but
    // the user-agent.
    const QByteArray target = "/x/../search/search.dll?satitle=red+radio%27s&frpp=200";
    Reply reply;
    reply.body = count("12");
    m_server->serve(target, reply);
    QCOMPARE(fetch(m_server->url(target)), "12");

    const QList<TestHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().line, "GET " + target + " HTTP/1.1");
    // Exactly these two headers, in this order: nothing such as Accept or Cookie is added.
    QCOMPARE(requests.first().headers,
             QList<QByteArray>({"Host: 127.0.0.1:" + QByteArray::number(m_server->port()),
                                "User-Agent: Netscape Navigator 2.0"}));
}

void TestCurlHttpClient::noCookiesAcrossRedirect()
{
    Reply setter = TestHttpServer::redirect("/page");
    setter.headers << "Set-Cookie: session=1; Path=/";
    m_server->serve("/login", setter);
    Reply page;
    page.body = count("4");
    page.headers << "Set-Cookie: other=2; Path=/";
    m_server->serve("/page", page);
    // Both fetches see cookies set, one by the redirect and one by the page itself.
    QCOMPARE(fetch(m_server->url("/login")), "4");
    QCOMPARE(fetch(m_server->url("/page")), "4");

    const QList<TestHttpServer::Request> requests = m_server->requests();
    // One request for /login, one for /page while following the redirect, and one for /page from
    // the second fetch; none of them may carry a Cookie header.
    QCOMPARE(requests.size(), 3);
    for (const TestHttpServer::Request& request : requests) {
        for (const QByteArray& header : request.headers)
            QVERIFY2(!header.toLower().startsWith("cookie:"), header.constData());
    }
    QCOMPARE(requests.at(1).line, "GET /page HTTP/1.1");
}

void TestCurlHttpClient::proxyFromEnvironment()
{
    Reply reply;
    reply.body = count("3");
    // A proxy receives the full address as its request target, so the server serves that address
    // rather than a path.
    m_server->serve("http://tavrin.invalid/s?a=1", reply);
    qputenv("http_proxy", m_server->url(""));
    const QString result = fetch("http://tavrin.invalid/s?a=1");
    // Unset before the checks, because a failing QCOMPARE returns at once and would leave the
    // proxy set for later tests.
    qunsetenv("http_proxy");
    QCOMPARE(result, "3");
    // The absolute address in the request line shows the request went through the proxy.
    QCOMPARE(m_server->requests().first().line, "GET http://tavrin.invalid/s?a=1 HTTP/1.1");
}

void TestCurlHttpClient::pages_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("result");

    Reply plain;
    // The count starts 100 bytes into the second read of a body three reads long.
    plain.body = withCountAt(ReadSize + 100, 3 * ReadSize);
    QTest::newRow("content length") << plain << "1,234";

    // Piece sizes from 7 bytes up to 16384 send the body in chunks smaller than, near, and larger
    // than one read.
    for (const qsizetype piece : {7, 1000, 16384}) {
        Reply chunked = plain;
        chunked.framing = Framing::Chunked;
        chunked.pieceSize = piece;
        QTest::addRow("chunks of %lld", qlonglong(piece)) << chunked << "1,234";
    }

    Reply untilClose = plain;
    untilClose.framing = Framing::UntilClose;
    QTest::newRow("ends with the connection") << untilClose << "1,234";

    Reply notFound = plain;
    notFound.status = 404;
    // The status code does not matter to the result text when the page holds a count.
    QTest::newRow("404 with a count") << notFound << "1,234";

    Reply noCount;
    noCount.body = filler(3 * ReadSize);
    QTest::newRow("no count") << noCount << "Error";

    QTest::newRow("redirect followed") << TestHttpServer::redirect("/page") << "31";
    // /r1 redirects once more with 307 to /page, which makes two hops before the count 31.
    QTest::newRow("two redirects") << TestHttpServer::redirect("/r1", 301) << "31";
    // A redirect to file or ftp gives an empty result, as a request that failed to open does, not
    // "Error".
    QTest::newRow("redirect to a file") << TestHttpServer::redirect("file:///etc/hostname") << "";
    QTest::newRow("redirect to ftp") << TestHttpServer::redirect("ftp://127.0.0.1:1/x") << "";

    Reply cutBefore;
    cutBefore.body = withCountAt(3 * ReadSize, 4 * ReadSize);
    // The connection closes 5 bytes into the third read, before the count at 3 * ReadSize can
    // arrive.
    cutBefore.cutAfter = 2 * ReadSize + 5;
    QTest::newRow("cut before the count") << cutBefore << "Error";

    Reply cutAfter = plain;
    // The same cut comes after the count in the second read, which is already found.
    cutAfter.cutAfter = 2 * ReadSize + 5;
    QTest::newRow("cut after the count") << cutAfter << "1,234";

    Reply stalled;
    stalled.body = filler(3 * ReadSize);
    // Nothing after ReadSize + 5 bytes, which runs into the 2 s stall limit from init.
    stalled.stallAfter = ReadSize + 5;
    QTest::newRow("body stops arriving") << stalled << "Error";

    Reply endless;
    endless.body = withCountAt(ReadSize * 2, ReadSize * 3);
    endless.endless = true;
    // Reading stops once the count is found, so a body that never ends still gives a result.
    QTest::newRow("endless body with a count") << endless << "1,234";

    Reply slow = plain;
    slow.delayMs = 300;
    QTest::newRow("slow to answer") << slow << "1,234";

    Reply silent;
    silent.neverAnswer = true;
    // No answer at all gives an empty result, not "Error".
    QTest::newRow("never answers") << silent << "";
}

void TestCurlHttpClient::pages()
{
    QFETCH(Reply, reply);
    QFETCH(QString, result);
    Reply page;
    page.body = count("31");
    m_server->serve("/page", page);
    // /r1 is the second hop used by the "two redirects" row.
    m_server->serve("/r1", TestHttpServer::redirect(m_server->url("/page"), 307));
    m_server->serve("/t", reply);

    QCOMPARE(fetch(m_server->url("/t")), result);
}

void TestCurlHttpClient::outcomes_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<FetchOutcome>("expected");

    Reply counted;
    counted.body = withCountAt(ReadSize + 100, 3 * ReadSize);
    // FetchOutcome holds the result text, the HTTP status, and a reason that stays empty on
    // success.
    QTest::newRow("200 with a count") << counted << FetchOutcome{"1,234", 200, ""};
    Reply notFound = counted;
    notFound.status = 404;
    QTest::newRow("404 with a count") << notFound << FetchOutcome{"1,234", 404, ""};

    Reply blocked;
    blocked.status = 429;
    blocked.body = filler(2000);
    QTest::newRow("429 without a count")
        << blocked
        << FetchOutcome{"Error", 429, "HTTP 429 Too Many Requests, no count on the page"};
    Reply unavailable = blocked;
    unavailable.status = 503;
    QTest::newRow("503 without a count")
        << unavailable
        << FetchOutcome{"Error", 503, "HTTP 503 Service Unavailable, no count on the page"};
    Reply noCount = blocked;
    noCount.status = 200;
    QTest::newRow("200 without a count")
        << noCount << FetchOutcome{"Error", 200, "no count on the page"};

    Reply tooManyItems;
    tooManyItems.body = filler(ReadSize) + tooMany + filler(100) + count("10,000+");
    // The too-many marker before the count makes the result "+++" in place of the count that
    // follows.
    QTest::newRow("too many items") << tooManyItems << FetchOutcome{"+++", 200, "too many items"};

    QTest::newRow("redirected to a count")
        << TestHttpServer::redirect("/page") << FetchOutcome{"31", 200, ""};
    // /t redirects to itself until the client gives up, and no status is recorded because no final
    // page came.
    QTest::newRow("redirect loop")
        << TestHttpServer::redirect("/t") << FetchOutcome{"", std::nullopt, "too many redirects"};
    QTest::newRow("redirect to a file") << TestHttpServer::redirect("file:///etc/hostname")
                                        << FetchOutcome{"", std::nullopt, "not a web address"};

    QTest::newRow("redirect to a 1 MB address")
        << TestHttpServer::redirect("http://127.0.0.1/" + QByteArray(1024 * 1024, 'x'))
        << FetchOutcome{"", std::nullopt, "the redirect's address was too long"};

    Reply silent;
    silent.neverAnswer = true;
    QTest::newRow("never answers")
        << silent << FetchOutcome{"", std::nullopt, "timed out waiting for the server"};
}

void TestCurlHttpClient::outcomes()
{
    QFETCH(Reply, reply);
    QFETCH(FetchOutcome, expected);
    Reply page;
    page.body = count("31");
    m_server->serve("/page", page);
    m_server->serve("/t", reply);
    // 1 s limits keep the "never answers" row short.
    CurlHttpClient client(1s, 1s);

    QCOMPARE(outcomeOf(m_server->url("/t"), client), expected);
}

void TestCurlHttpClient::pageLimits_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<qint64>("sizeLimit");
    QTest::addColumn<int>("timeLimitMs");
    QTest::addColumn<FetchOutcome>("expected");

    // 2^40 bytes, a limit no row comes near.
    const qint64 unlimited = qint64(1) << 40;
    const FetchOutcome stopped{"Error", 200, "the page stopped arriving"};
    Reply stalled;
    stalled.body = filler(3 * ReadSize);
    stalled.stallAfter = ReadSize + 5;
    QTest::newRow("stalls") << stalled << 1000 << unlimited << 60000 << stopped;
    Reply stalledEarly = stalled;
    stalledEarly.stallAfter = 0;
    QTest::newRow("stalls before its first byte")
        << stalledEarly << 1000 << unlimited << 60000 << stopped;
    // Bytes keep coming, too few to fill a read within the stall limit.
    Reply slowly;
    slowly.body = filler(64);
    slowly.endless = true;
    slowly.framing = Framing::UntilClose;
    slowly.pieceSize = 1;
    slowly.pieceDelayMs = 100;
    // One byte every 100 ms is 10 bytes a second, far too few to fill a read within the 1000 ms
    // stall limit.
    QTest::newRow("trickles") << slowly << 1000 << unlimited << 60000
                              << FetchOutcome{"Error", 200, "the page arrived too slowly"};

    // Every read fills well within the stall limit, the page never ends.
    Reply trickle;
    trickle.body = filler(64 * 1024);
    trickle.endless = true;
    trickle.framing = Framing::UntilClose;
    trickle.pieceSize = 1000;
    trickle.pieceDelayMs = 20;
    QTest::newRow("trickles without end")
        << trickle << 3000 << unlimited << 1000
        << FetchOutcome{"Error", 200, "the page took longer than 1 s"};

    Reply endless = trickle;
    // No pieces and no delay: the body comes as fast as the server can write it until 256 KiB is
    // passed.
    endless.pieceSize = 0;
    endless.pieceDelayMs = 0;
    QTest::newRow("endless and fast")
        << endless << 3000 << qint64(256 * 1024) << 60000
        << FetchOutcome{"Error", 200, "the page was longer than 256 KiB"};
    Reply endlessCounted = endless;
    // The count at 100 KiB is found before the 256 KiB limit is reached.
    endlessCounted.body = withCountAt(100 * 1024, 200 * 1024);
    QTest::newRow("endless with a count within the limit")
        << endlessCounted << 3000 << qint64(256 * 1024) << 60000 << FetchOutcome{"1,234", 200, ""};
    Reply whole;
    whole.body = filler(256 * 1024);
    // A body exactly at the limit is not treated as too long; only the missing count is reported.
    QTest::newRow("exactly as long as the limit")
        << whole << 3000 << qint64(256 * 1024) << 60000
        << FetchOutcome{"Error", 200, "no count on the page"};
}

void TestCurlHttpClient::pageLimits()
{
    QFETCH(Reply, reply);
    QFETCH(int, stallMs);
    QFETCH(qint64, sizeLimit);
    QFETCH(int, timeLimitMs);
    QFETCH(FetchOutcome, expected);
    m_server->serve("/t", reply);
    CurlHttpClient client(5s, std::chrono::milliseconds(stallMs), sizeLimit,
                          std::chrono::milliseconds(timeLimitMs));

    QCOMPARE(outcomeOf(m_server->url("/t"), client), expected);
}

void TestCurlHttpClient::readSizes_data()
{
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<qsizetype>("bodySize");
    QTest::addColumn<QList<qsizetype>>("reads");

    // Reads fill the whole buffer until the body ends, then one read returns 0.
    QTest::newRow("two whole reads") << Framing::ContentLength << qsizetype(0) << 2 * ReadSize
                                     << QList<qsizetype>{ReadSize, ReadSize, 0};
    // 25000 bytes in 3000-byte chunks still give whole reads: 25000 - 2 * 10240 = 4520, so chunk
    // edges do not show in the read sizes.
    QTest::newRow("chunks across the boundaries")
        << Framing::Chunked << qsizetype(3000) << qsizetype(25000)
        << QList<qsizetype>{ReadSize, ReadSize, 4520, 0};
    QTest::newRow("short body") << Framing::UntilClose << qsizetype(0) << qsizetype(5)
                                << QList<qsizetype>{5, 0};
    // An empty body ends with the first read.
    QTest::newRow("empty body") << Framing::ContentLength << qsizetype(0) << qsizetype(0)
                                << QList<qsizetype>{0};
}

void TestCurlHttpClient::readSizes()
{
    QFETCH(Framing, framing);
    QFETCH(qsizetype, pieceSize);
    QFETCH(qsizetype, bodySize);
    QFETCH(QList<qsizetype>, reads);

    Reply reply;
    reply.framing = framing;
    reply.pieceSize = pieceSize;
    // A repeating a-to-z pattern makes bytes in the wrong order or place show in the body
    // comparison.
    for (qsizetype i = 0; i < bodySize; ++i)
        reply.body += char('a' + i % 26);
    m_server->serve("/t", reply);

    auto session = m_client->open(m_server->url("/t"));
    QVERIFY(session);
    QList<qsizetype> got;
    QByteArray body;
    char buffer[ReadSize];
    do {
        got << session->read(buffer, ReadSize);
        body.append(buffer, got.last());
    } while (got.last() > 0 && got.size() < 10);
    QCOMPARE(got, reads);
    QCOMPARE(body, reply.body);
    // Reading after the end keeps returning 0.
    QCOMPARE(session->read(buffer, ReadSize), 0);
}

void TestCurlHttpClient::readsUpToTheSizeLimit_data()
{
    QTest::addColumn<bool>("endless");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a longer page") << true << "the page was longer than 25000 bytes";
    QTest::newRow("a page as long as the limit") << false << "";
}

void TestCurlHttpClient::readsUpToTheSizeLimit()
{
    // Whole reads up to the limit, then what is left of it, then the end.
    QFETCH(bool, endless);
    QFETCH(QString, failure);
    Reply reply;
    reply.body = filler(25000);
    reply.endless = endless;
    m_server->serve("/t", reply);
    // The third argument is the size limit, 25000 bytes, which matches the body exactly.
    CurlHttpClient client(5s, 2s, 25000);

    auto session = client.open(m_server->url("/t"));
    QVERIFY(session);
    QList<qsizetype> got;
    char buffer[ReadSize];
    do {
        got << session->read(buffer, ReadSize);
    } while (got.last() > 0 && got.size() < 10);
    // 10240 + 10240 + 4520 = 25000, whether or not the body goes on past the limit.
    QCOMPARE(got, QList<qsizetype>({ReadSize, ReadSize, 4520, 0}));
    // Only the endless body records a failure; one exactly at the limit ends with none.
    QCOMPARE(session->failure(), failure);
    QCOMPARE(session->status(), 200);
}

void TestCurlHttpClient::pumpsWhileWaiting()
{
    // The server answers 2 s after the request, then the page stops arriving: both waits keep
    // events flowing, the open's under the wait pointer.
    Reply reply;
    reply.body = filler(3 * ReadSize);
    reply.delayMs = 2000;
    reply.stallAfter = 100;
    m_server->serve("/t", reply);
    const auto stall = 2s;
    CurlHttpClient client(5s, stall);
    FakeDesktopServices services;
    int pumpsInOpen = 0;
    // A pump counts toward the open while the wait pointer's only recorded change is turning on.
    services.onPump = [&] {
        if (services.waitPointer == QList<bool>{true})
            ++pumpsInOpen;
    };

    FetchOutcome outcome;
    QCOMPARE(GetResultCount(QString::fromLatin1(m_server->url("/t")), client, services, &outcome),
             "Error");
    QCOMPARE(outcome.reason, "the page stopped arriving");
    // The wait pointer is turned on once for the open and turned off once before GetResultCount
    // returns.
    QCOMPARE(services.waitPointer, QList<bool>({true, false}));
    // At least one pump a 100 ms of each wait, with room for a loaded machine.
    const int atLeast = 2000 / 100 * 3 / 4;
    qInfo("%d pumps in a 2 s open, %d in a 2 s stall", pumpsInOpen, services.pumps - pumpsInOpen);
    QVERIFY2(pumpsInOpen >= atLeast, qPrintable(QString::number(pumpsInOpen)));
    // Pumps after the pointer is turned off belong to the wait during the stall.
    QVERIFY2(services.pumps - pumpsInOpen >= atLeast, qPrintable(QString::number(services.pumps)));
}

void TestCurlHttpClient::refusedConnection()
{
    // A free port with nothing listening on it, so the connection is refused.
    const quint16 port = freeLocalPort();
    QVERIFY(port != 0);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/";
    QVERIFY(!m_client->open(url));
    FakeDesktopServices services;
    FetchOutcome outcome;
    QCOMPARE(GetResultCount(QString::fromLatin1(url), *m_client, services, &outcome), "");
    // The wait pointer is turned off again even though the open failed.
    QCOMPARE(services.waitPointer, QList<bool>({true, false}));
    QCOMPARE(outcome, (FetchOutcome{"", std::nullopt, "connection refused"}));
}

void TestCurlHttpClient::refusedAddresses()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("page.html"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(count("9"));
    file.close();
    const QByteArray fileAddress = "file://" + file.fileName().toLocal8Bit();
    QCOMPARE(fetch(fileAddress), "");
    // A file address is refused before any read, so its count 9 never becomes the result.
    QCOMPARE(outcomeOf(fileAddress, *m_client),
             (FetchOutcome{"", std::nullopt, "not a web address"}));

    // Cut at its zero byte this would be another address of the server, which must not be asked.
    Reply reply;
    reply.body = count("9");
    m_server->serve("/s", reply);
    // The seven bytes include a zero byte, which the client must reject for the whole address,
    // without sending a request.
    QVERIFY(!m_client->open(m_server->url("/s") + QByteArray("\0/other", 7)));
    QCOMPARE(m_client->openFailure(), "not a web address");
    QVERIFY(m_server->requests().isEmpty());
}

void TestCurlHttpClient::stopsEarlyOnLargePage()
{
    const qsizetype size = 2 * 1024 * 1024;
    Reply reply;
    // 2 MiB sent in 16 KiB pieces, with the count within the first 5000 bytes.
    reply.body = withCountAt(5000, size);
    reply.pieceSize = 16384;
    m_server->serve("/big", reply);
    QCOMPARE(fetch(m_server->url("/big")), "1,234");
    // What libcurl took off the socket; the kernel's buffers may hold more, untouched.
    const qint64 taken = m_client->lastBytesTaken();
    QVERIFY(taken >= 5000);
    // Fewer than 200 KiB taken shows the client stopped soon after the count, not after the whole
    // 2 MiB.
    QVERIFY2(taken < 200 * 1024, qPrintable(QString::number(taken)));
}

// Runs without a GUI application object, which the HTTP tests do not need.
QTEST_GUILESS_MAIN(TestCurlHttpClient)

#include "tst_curlhttpclient.moc"
