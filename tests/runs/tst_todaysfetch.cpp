/*
 * Checks the result-count fetch end to end with the curl client. Result pages are served either by
 * a local plain HTTP server or by a TLS server that can only be reached through a local CONNECT
 * proxy, and each resulting FetchOutcome is compared with the expected one. todaysPages feeds the
 * same rows to both the plain and the proxied test. startSites brings up the TLS server and the
 * proxy, then sets https_proxy and CURL_CA_BUNDLE. cleanup drops all of these after every test
 * function, so each test starts with no proxy and no CA bundle. Tests that need the private
 * network or the sites skip with the problem text when either cannot be had.
 */
#include "runs/curl/curlhttpclient.h"
#include "runs/fetchahead.h"
#include "runs/fetchoutcome.h"
#include "runs/hostpauses.h"
#include "runs/mstuff.h"
#include "runs/resultcount.h"
#include "tests/support/connectproxy.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/fetchoutcomeprint.h"
#include "tests/support/pages.h"
#include "tests/support/privatenetwork.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/tlstestserver.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace pages;

namespace {

// These names are given to the TLS server as its host names and to the proxy as the hosts it
// tunnels to the server's port; eachSiteHost expects a CONNECT for every one of them.
const QList<QByteArray> SiteHosts{"www.ebay.com", "www.ebay.co.uk", "www.ebay.de"};

// Today-shaped result pages with what the count reader makes of them.
void todaysPages()
{
    // Both data-driven tests take these two columns, so rows added here run over plain HTTP and
    // through the proxy alike.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<FetchOutcome>("expected");
    const QByteArray head = "<html><head><title>radio for sale | eBay</title></head><body>";
    // The thousands comma is dropped from the count ("1,234" gives "1234"), and the filler after
    // the heading makes the page long.
    QTest::newRow("heading early")
        << head + heading("1,234") + filler(200000) << FetchOutcome{"1234", 200, ""};
    // Places the heading 600 KB into a 1 MB page, so the reader must keep reading well past its
    // first pieces to find it.
    QTest::newRow("heading at 600 KB of 1 MB")
        << withHeadingAt(600 * 1024, 1024 * 1024, "17") << FetchOutcome{"17", 200, ""};
    QTest::newRow("no exact match, fewer words after")
        << noExactMatch() << FetchOutcome{"0", 200, ""};
    // A trailing "+" keeps the number as the result ("6200") and puts "at least 6200" in the
    // outcome's third field.
    QTest::newRow("6,200+") << head + heading("6,200", "+ results for radio")
                            << FetchOutcome{"6200", 200, "at least 6200"};
    // A dot as the thousands separator reads the same as a comma: "1.234" gives "1234".
    QTest::newRow("German separators")
        << head + heading("1.234", " Ergebnisse") << FetchOutcome{"1234", 200, ""};
    // A check page is an "Error" with PersonCheckReason even though the HTTP status is 200.
    QTest::newRow("check page by title")
        << personCheck() << FetchOutcome{"Error", 200, PersonCheckReason};
    // When a page holds both markers, the count marker's 987 wins over the heading's 1,234.
    QTest::newRow("both markers") << head + heading("1,234") + count("987")
                                  << FetchOutcome{"987", 200, ""};
    // A number that is not in the heading is not taken, so the outcome is an error rather than
    // 1234.
    QTest::newRow("number elsewhere, no heading")
        << head + "<p>1,234 results</p>" + filler(30000)
        << FetchOutcome{"Error", 200, "no count on the page"};
}

} // namespace

// Today's result pages served by the real local servers, and a real site's address fetched end to
// end over TLS through a CONNECT proxy of the test's own, in a network of the test's own.
class TestTodaysFetch : public QObject {
    Q_OBJECT

public:
    // Runs before the application object and before any test function, so the whole process is
    // already in the private network. Test mode keeps QStandardPaths away from the user's own
    // folders.
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        privatenetwork::enter();
    }

private slots:
    void initTestCase();
    void cleanup();
    void pagesOverHttp_data() { todaysPages(); }
    void pagesOverHttp();
    void siteAddressThroughTheProxy_data() { todaysPages(); }
    void siteAddressThroughTheProxy();
    void eachSiteHost();
    void todaysRequestSaysWhatItIs_data();
    void todaysRequestSaysWhatItIs();
    void classicRequestStaysAsItWas_data();
    void classicRequestStaysAsItWas();
    void checkByRedirectHoldsTheSite();
    void noWayOutButTheProxy();

private:
    // The TLS server for the sites' host names behind the proxy, trusted through CURL_CA_BUNDLE
    // and reached through https_proxy; false (and why) when it can't be had.
    bool startSites(QString* problem, const QByteArray& locations = {});
    // Each call builds fresh fake desktop services and passes the address through PrepareAddress
    // before GetResultCount fills the outcome.
    FetchOutcome fetch(HttpClient& client, const QString& address)
    {
        FakeDesktopServices services;
        FetchOutcome outcome;
        GetResultCount(PrepareAddress(address), client, services, &outcome);
        return outcome;
    }

    // Set by startSites and reset by cleanup after each test function; null in tests that never
    // start the sites.
    std::unique_ptr<TlsTestServer> m_server;
    std::unique_ptr<ConnectProxy> m_proxy;
};

void TestTodaysFetch::initTestCase()
{
    // Both spellings of each proxy variable are cleared, along with the CA variables, so curl uses
    // no proxy or bundle from the caller's environment unless startSites sets one.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
          "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "CURL_CA_BUNDLE"})
        qunsetenv(name);
}

void TestTodaysFetch::cleanup()
{
    // The proxy goes before the server it forwards to. The variables startSites set are then
    // cleared so that the next test does not tunnel to a port that is now closed.
    m_proxy.reset();
    m_server.reset();
    for (const char* name : {"https_proxy", "CURL_CA_BUNDLE"})
        qunsetenv(name);
}

bool TestTodaysFetch::startSites(QString* problem, const QByteArray& locations)
{
    *problem = privatenetwork::problem();
    // Each step stops at its first problem and leaves the reason in *problem for QSKIP; later
    // steps are not tried.
    if (!problem->isEmpty())
        return false;
    TlsTestServer::Options options;
    options.hostNames = SiteHosts;
    // Extra server configuration, such as the redirect rule passed by checkByRedirectHoldsTheSite;
    // empty by default.
    options.extra = locations;
    m_server = std::make_unique<TlsTestServer>(options);
    *problem = m_server->problem();
    if (!problem->isEmpty())
        return false;
    m_proxy = std::make_unique<ConnectProxy>(SiteHosts, m_server->port());
    if (!m_proxy->isListening()) {
        *problem = QStringLiteral("the proxy could not listen");
        return false;
    }
    // curl sends https requests for any host through this proxy as CONNECT tunnels, which is how
    // the site names reach the local server.
    qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(m_proxy->port()));
    // The server's own certificate becomes curl's only trust anchor; QFile::encodeName gives the
    // path in the file-system encoding.
    qputenv("CURL_CA_BUNDLE", QFile::encodeName(m_server->certificate()));
    return true;
}

// __VA_OPT__ adds the comma only when an argument is given, so START_SITES_OR_SKIP() calls
// startSites(&problem), and a string argument becomes the locations. The do/while(false) makes the
// macro a single statement, and QSKIP returns from the calling test function.
#define START_SITES_OR_SKIP(...)                                                                   \
    do {                                                                                           \
        QString problem;                                                                           \
        if (!startSites(&problem __VA_OPT__(, ) __VA_ARGS__))                                      \
            QSKIP(qPrintable(problem));                                                            \
    } while (false)

void TestTodaysFetch::pagesOverHttp()
{
    QFETCH(QByteArray, page);
    QFETCH(FetchOutcome, expected);
    TestHttpServer server;
    QVERIFY(server.isListening());
    // In pieces that cut the heading wherever they fall.
    TestHttpServer::Reply reply;
    reply.body = page;
    reply.pieceSize = 1000;
    // Chunked framing sends no Content-Length, so the client must decode the chunks and find the
    // end from the framing itself.
    reply.framing = TestHttpServer::Reply::Framing::Chunked;
    server.serve("/sch/i.html?_nkw=radio", reply);
    CurlHttpClient client;
    QCOMPARE(fetch(client, QString::fromLatin1(server.url("/sch/i.html?_nkw=radio"))), expected);
}

void TestTodaysFetch::siteAddressThroughTheProxy()
{
    QFETCH(QByteArray, page);
    QFETCH(FetchOutcome, expected);
    START_SITES_OR_SKIP();
    QVERIFY(m_server->put("/sch/i.html", page));
    CurlHttpClient client;
    // As the criteria window builds it, with its alert mark.
    const QString address =
        QStringLiteral("https://www.ebay.com/sch/i.html?_nkw=red+radio&_in_kw=1&"
                       "LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1 ");
    QCOMPARE(fetch(client, address), expected);
    // The first thing the proxy sees is a tunnel to the site host on port 443, which proves the
    // request went through the proxy.
    QCOMPARE(m_proxy->requests().value(0), QByteArray("CONNECT www.ebay.com:443 HTTP/1.1"));
    // The server's record of hits can lag behind the client's return, so the test polls for it
    // instead of reading it at once.
    QVERIFY(QTest::qWaitFor([this] { return !m_server->hits().isEmpty(); }));
    QCOMPARE(m_server->hits().value(0).target,
             "/sch/i.html?_nkw=red+radio&_in_kw=1&LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1");
}

void TestTodaysFetch::eachSiteHost()
{
    START_SITES_OR_SKIP();
    QVERIFY(m_server->put("/sch/i.html", heading("1.234", " Ergebnisse")));
    // A single client fetches all three hosts in turn, and every one must give the same outcome.
    CurlHttpClient client;
    for (const QByteArray& host : SiteHosts) {
        const QString address = "https://" + QString::fromLatin1(host) + "/sch/i.html?_nkw=radio";
        QCOMPARE(fetch(client, address), (FetchOutcome{"1234", 200, ""}));
    }
    QList<QByteArray> tunnels;
    for (const QByteArray& host : SiteHosts)
        tunnels << "CONNECT " + host + ":443 HTTP/1.1";
    // Only the presence of each CONNECT line is checked, not their order or count.
    for (const QByteArray& tunnel : tunnels)
        QVERIFY2(m_proxy->requests().contains(tunnel), tunnel.constData());
}

void TestTodaysFetch::todaysRequestSaysWhatItIs_data()
{
    QTest::addColumn<QByteArray>("host");
    // An empty agent stands for "none configured" and expects the built-in agent; a non-empty one
    // must be sent exactly as given.
    QTest::addColumn<QString>("userAgent"); // Tavrin.conf's, as the watcher hands it on
    QTest::addColumn<QByteArray>("sentAgent");
    QTest::addColumn<QByteArray>("language");
    // The agent string ends with the build's version macro, joined at compile time.
    const QByteArray ours = "Mozilla/5.0 (X11; Linux x86_64) Tavrin/" TAVRIN_VERSION;
    QTest::newRow("United States")
        << QByteArray("www.ebay.com") << "" << ours << QByteArray("en-US");
    QTest::newRow("United Kingdom")
        << QByteArray("www.ebay.co.uk") << "" << ours << QByteArray("en-GB");
    QTest::newRow("Germany") << QByteArray("www.ebay.de") << "" << ours << QByteArray("de-DE");
    QTest::newRow("the user's own agent")
        << QByteArray("www.ebay.de") << "Mozilla/5.0 (X11; Linux x86_64; rv:115.0)"
        << QByteArray("Mozilla/5.0 (X11; Linux x86_64; rv:115.0)") << QByteArray("de-DE");
}

void TestTodaysFetch::todaysRequestSaysWhatItIs()
{
    QFETCH(QByteArray, host);
    QFETCH(QString, userAgent);
    QFETCH(QByteArray, sentAgent);
    QFETCH(QByteArray, language);
    START_SITES_OR_SKIP();
    QVERIFY(m_server->put("/sch/i.html", heading("12")));
    CurlHttpClient client;
    HostPauses pauses;
    FakeDesktopServices services;
    // Twice: a handle that served one request serves the next with the same headers.
    for (int i = 0; i < 2; ++i) {
        // The same client and HostPauses serve both rounds, so the second request goes out after a
        // first one has used the client.
        QCOMPARE(fetchPolitely("https://" + host + "/sch/i.html?_nkw=radio", client, pauses,
                               services, userAgent),
                 (FetchOutcome{"12", 200, ""}));
    }
    QVERIFY(QTest::qWaitFor([this] { return m_server->hits().size() == 2; }));
    for (const TlsTestServer::Hit& hit : m_server->hits()) {
        QCOMPARE(hit.userAgent, sentAgent);
        QCOMPARE(hit.acceptLanguage, language);
        // No cookie is sent, not even on the second request after the first reply.
        QCOMPARE(hit.cookie, QByteArray());
    }
}

void TestTodaysFetch::classicRequestStaysAsItWas_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("userAgent");
    QTest::newRow("classic search address")
        << QByteArray("/search/search.dll?MfcISAPICommand=GetResult&query=radio") << "";
    QTest::newRow("the user's agent is for today's form only")
        << QByteArray("/search/search.dll?MfcISAPICommand=GetResult&query=radio") << "MyAgent/1.0";
    // The plain local server is not one of the site hosts, so today's path on it must still get
    // the classic request.
    QTest::newRow("today's path on another host") << QByteArray("/sch/i.html?_nkw=radio") << "";
}

void TestTodaysFetch::classicRequestStaysAsItWas()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, userAgent);
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply reply;
    reply.body = count("7");
    server.serve(target, reply);
    CurlHttpClient client;
    HostPauses pauses;
    FakeDesktopServices services;
    QCOMPARE(fetchPolitely(server.url(target), client, pauses, services, userAgent),
             (FetchOutcome{"7", 200, ""}));
    const QList<TestHttpServer::Request> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QList<QByteArray> names;
    for (const QByteArray& header : requests[0].headers) {
        // Header names are compared in lower case, so "User-Agent" and "user-agent" both count.
        const QByteArray name = header.left(header.indexOf(':')).toLower();
        names << name;
        if (name == "user-agent")
            QCOMPARE(header, QByteArray("User-Agent: Netscape Navigator 2.0"));
    }
    QVERIFY(names.contains("user-agent"));
    QVERIFY(!names.contains("accept-language"));
    QVERIFY(!names.contains("accept"));
    QVERIFY(!names.contains("cookie"));
}

void TestTodaysFetch::checkByRedirectHoldsTheSite()
{
    // The site sends the search on to its check, whose page says nothing of it.
    START_SITES_OR_SKIP("location = /sch/i.html { return 302 "
                        "https://$host/splashui/challenge?ap=1&appName=orch; }\n");
    // The challenge page has no count and no title, so only the redirect to it marks the check.
    QVERIFY(m_server->put("/splashui/challenge", "<html><body>" + filler(3000) + "</body></html>"));
    QVERIFY(m_server->put("/sch/other.html", heading("12")));
    QTemporaryDir cache;
    const QString holds = cache.filePath("Tavrin/holds.txt");
    CurlHttpClient client;
    FakeDesktopServices services;
    const FetchOutcome held{"Error", 200, PersonCheckReason};
    {
        HostPauses pauses(&QDateTime::currentDateTimeUtc, holds);
        QCOMPARE(
            fetchPolitely("https://www.ebay.com/sch/i.html?_nkw=radio", client, pauses, services),
            held);
    }
    QVERIFY(QTest::qWaitFor([this] { return m_server->hits().size() == 2; }));
    // The second hit shows that the 302 was followed to the challenge target.
    QCOMPARE(m_server->hits().value(1).target, "/splashui/challenge?ap=1&appName=orch");

    // A later program asks that site nothing, whichever of its pages, over http or https; the
    // other sites are asked.
    HostPauses later(&QDateTime::currentDateTimeUtc, holds);
    // All three addresses are on the held host: another path, the same path, and http instead of
    // https all give the held outcome.
    for (const QByteArray& address : {QByteArray("https://www.ebay.com/sch/i.html?_nkw=lamp"),
                                      QByteArray("https://www.ebay.com/sch/other.html"),
                                      QByteArray("http://www.ebay.com/sch/i.html?_nkw=lamp")})
        QCOMPARE(fetchPolitely(address, client, later, services), held);
    QCOMPARE(fetchPolitely("https://www.ebay.de/sch/other.html", client, later, services),
             (FetchOutcome{"12", 200, ""}));
    QVERIFY(QTest::qWaitFor([this] { return m_server->hits().size() == 3; }));
    // Waits a further 200 ms after the third hit so that a late fourth hit from a held address
    // would still be counted.
    QTest::qWait(200);
    QCOMPARE(m_server->hits().size(), 3);
}

void TestTodaysFetch::noWayOutButTheProxy()
{
    // In the test's own network a real site can't be reached but through the proxy.
    const QString problem = privatenetwork::problem();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    CurlHttpClient client;
    // cleanup has cleared https_proxy, so this fetch has no tunnel. Inside the private network it
    // gets no connection, which leaves an empty result and no HTTP status.
    const FetchOutcome outcome = fetch(client, QStringLiteral("https://www.ebay.com/sch/i.html"));
    QCOMPARE(outcome.result, QString());
    QCOMPARE(outcome.httpStatus, std::nullopt);
}

QTEST_GUILESS_MAIN(TestTodaysFetch)

#include "tst_todaysfetch.moc"
