#include "runs/curl/curlhttpclient.h"
#include "runs/fetchoutcome.h"
#include "runs/resultcount.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/fetchoutcomeprint.h"
#include "tests/support/pages.h"
#include "tests/support/tlstestserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pages;
using namespace std::chrono_literals;
using Hit = TlsTestServer::Hit;

// The libcurl client against a real TLS web server: what one fetch learns serves the next ones.
class TestTlsFetch : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void cleanup();
    void consecutiveSearchesShareAConnection_data();
    void consecutiveSearchesShareAConnection();
    void earlyStop_data();
    void earlyStop();
    void closedConnectionIsOpenedAgain_data();
    void closedConnectionIsOpenedAgain();
    void permanentMoveToHttpsIsRemembered();
    void hstsOutlastsTheProgram();
    void hstsFromAPipeDoesNotHold();
    void hstsReadOnceAndKeptToItsBound();
    void hstsOfARedirectThroughManyHostsIsBounded();
    void trustedCertificatesFromTheEnvironment_data();
    void trustedCertificatesFromTheEnvironment();
    void retryAfterIsHandedOn();

private:
    // Starts the server, or skips the test when it can't; the client trusts its certificate.
    bool start(const TlsTestServer::Options& options = {});
    FetchOutcome fetch(HttpClient& client, const QByteArray& address)
    {
        FakeDesktopServices services;
        FetchOutcome outcome;
        GetResultCount(QString::fromLatin1(address), client, services, &outcome);
        return outcome;
    }

    // The server's log once it holds that many requests: it is written as each one ends.
    QList<Hit> hits(int count)
    {
        QList<Hit> logged;
        [[maybe_unused]] const bool all =
            QTest::qWaitFor([&] { return (logged = m_server->hits()).size() >= count; });
        return logged;
    }

    std::unique_ptr<TlsTestServer> m_server;
};

void TestTlsFetch::initTestCase()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "SSL_CERT_FILE"})
        qunsetenv(name);
}

void TestTlsFetch::cleanup()
{
    m_server.reset();
    qunsetenv("CURL_CA_BUNDLE");
    qunsetenv("SSL_CERT_FILE");
}

bool TestTlsFetch::start(const TlsTestServer::Options& options)
{
    m_server = std::make_unique<TlsTestServer>(options);
    if (!m_server->problem().isEmpty())
        return false;
    qputenv("CURL_CA_BUNDLE", QFile::encodeName(m_server->certificate()));
    return true;
}

namespace {

// The rows of a test that runs over HTTP/2 and over HTTP/1.1.
void overEachProtocol()
{
    QTest::addColumn<bool>("http2");
    QTest::newRow("HTTP/2") << true;
    QTest::newRow("HTTP/1.1") << false;
}

TlsTestServer::Options withHttp2(bool on)
{
    TlsTestServer::Options options;
    options.http2 = on;
    return options;
}

// The hosts of an HSTS file, in its order, with the dot of those whose subdomains count too.
QByteArrayList hostsIn(const QString& path)
{
    QFile file(path);
    QByteArrayList hosts;
    if (!file.open(QIODevice::ReadOnly))
        return hosts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            hosts.append(line.left(line.indexOf(' ')));
    }
    return hosts;
}

// An HSTS file of the hosts, each good for another year.
bool writeHsts(const QString& path, const QByteArrayList& hosts)
{
    const QByteArray date =
        QDateTime::currentDateTimeUtc().addYears(1).toString("yyyyMMdd HH:mm:ss").toLatin1();
    QByteArray bytes;
    for (const QByteArray& host : hosts)
        bytes += host + " \"" + date + "\"\n";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArrayList numbered(const QByteArray& prefix, int from, int to, const QByteArray& suffix)
{
    QByteArrayList names;
    for (int i = from; i <= to; ++i)
        names.append(prefix + QByteArray::number(i) + suffix);
    return names;
}

// Should a reader wait on the pipe, a writer comes along after a minute and lets it go, so that
// the test fails rather than hangs.
class PipeWatchdog {
public:
    explicit PipeWatchdog(const QString& pipe)
        : m_thread([this, name = QFile::encodeName(pipe)] {
              std::unique_lock lock(m_mutex);
              if (m_done.wait_for(lock, std::chrono::minutes(1), [this] { return m_disarmed; }))
                  return;
              const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              m_fired = fd >= 0;
              if (fd >= 0)
                  ::close(fd);
          })
    {}
    ~PipeWatchdog() { disarm(); }
    // Whether a reader was waiting on the pipe.
    bool fired()
    {
        disarm();
        return m_fired;
    }

private:
    void disarm()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

#define START_OR_SKIP(...)                                                                         \
    do {                                                                                           \
        if (!start(__VA_ARGS__))                                                                   \
            QSKIP(qPrintable(m_server->problem()));                                                \
    } while (false)

void TestTlsFetch::consecutiveSearchesShareAConnection_data()
{
    overEachProtocol();
}

void TestTlsFetch::consecutiveSearchesShareAConnection()
{
    QFETCH(bool, http2);
    START_OR_SKIP(withHttp2(http2));
    QVERIFY(m_server->put("/a", count("3")));
    QVERIFY(m_server->put("/b", count("4")));
    CurlHttpClient client;

    QCOMPARE(fetch(client, m_server->url("/a")), (FetchOutcome{"3", 200, ""}));
    QCOMPARE(fetch(client, m_server->url("/b")), (FetchOutcome{"4", 200, ""}));
    QCOMPARE(fetch(client, m_server->url("/a")), (FetchOutcome{"3", 200, ""}));

    const QList<Hit> hits = this->hits(3);
    QCOMPARE(hits.size(), 3);
    QCOMPARE(hits[0].protocol, http2 ? "HTTP/2.0" : "HTTP/1.1");
    QCOMPARE(m_server->connections(), 1);
    QCOMPARE(hits[2].onConnection, 3);
    QCOMPARE(client.connectionsOpened(), 1L);
}

void TestTlsFetch::earlyStop_data()
{
    QTest::addColumn<bool>("http2");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("connections");
    const qsizetype big = 8 * 1024 * 1024;
    // The stop resets only the search's stream: the connection serves the next search.
    QTest::newRow("HTTP/2 keeps the connection") << true << big << 1;
    QTest::newRow("HTTP/1.1 closes it") << false << big << 2;
    // Unless the rest is short: then it is read, and the connection kept.
    QTest::newRow("HTTP/1.1 with a short rest keeps it") << false << qsizetype(200 * 1024) << 1;
}

void TestTlsFetch::earlyStop()
{
    QFETCH(bool, http2);
    QFETCH(qsizetype, size);
    QFETCH(int, connections);
    START_OR_SKIP(withHttp2(http2));
    QVERIFY(m_server->put("/page", withCountAt(20 * 1024, size)));
    auto client = std::make_unique<CurlHttpClient>();

    QCOMPARE(fetch(*client, m_server->url("/page")).result, "1,234");
    // A short rest is read in the background: once it is in, the connection is free.
    QVERIFY(QTest::qWaitFor([&] {
        client->poll();
        return client->draining() == 0;
    }));
    QCOMPARE(fetch(*client, m_server->url("/page")).result, "1,234");
    QCOMPARE(client->connectionsOpened(), long(connections));

    // The server logs a request that was cut short once its connection has gone.
    client.reset();
    const QList<Hit> hits = this->hits(2);
    QCOMPARE(hits.size(), 2);
    QCOMPARE(m_server->connections(), connections);
}

void TestTlsFetch::closedConnectionIsOpenedAgain_data()
{
    overEachProtocol();
}

void TestTlsFetch::closedConnectionIsOpenedAgain()
{
    QFETCH(bool, http2);
    START_OR_SKIP(withHttp2(http2));
    QVERIFY(m_server->put("/s", count("3")));
    CurlHttpClient client;
    QCOMPARE(fetch(client, m_server->url("/s")), (FetchOutcome{"3", 200, ""}));

    // The server goes away with the connection the client keeps, and comes back.
    QVERIFY2(m_server->restart(), qPrintable(m_server->problem()));
    QCOMPARE(fetch(client, m_server->url("/s")), (FetchOutcome{"3", 200, ""}));
    QCOMPARE(client.connectionsOpened(), 2L);
}

void TestTlsFetch::permanentMoveToHttpsIsRemembered()
{
    // On 127.0.0.1, where HSTS doesn't apply: the move is the client's own memory.
    START_OR_SKIP();
    QVERIFY(m_server->put("/s", count("5")));
    QVERIFY(m_server->put("/t", count("6")));
    CurlHttpClient client;

    QCOMPARE(fetch(client, m_server->url("/s", "http")), (FetchOutcome{"5", 200, ""}));
    QCOMPARE(fetch(client, m_server->url("/t", "http")), (FetchOutcome{"6", 200, ""}));

    const QList<Hit> hits = this->hits(3);
    QCOMPARE(hits.size(), 3);
    QCOMPARE(hits[0].scheme, "http");
    QCOMPARE(hits[0].status, 301);
    QCOMPARE(hits[1].scheme, "https");
    QCOMPARE(hits[1].target, "/s");
    // Another address of the host goes straight to https.
    QCOMPARE(hits[2].scheme, "https");
    QCOMPARE(hits[2].target, "/t");

    // A new client knows nothing of it.
    CurlHttpClient fresh;
    QCOMPARE(fetch(fresh, m_server->url("/t", "http")).result, "6");
    QCOMPARE(this->hits(4).at(3).scheme, "http");
}

void TestTlsFetch::hstsOutlastsTheProgram()
{
    // HSTS applies to host names only: localhost, with both schemes on one port.
    START_OR_SKIP();
    QVERIFY(m_server->put("/s", count("7")));
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    HttpClientSettings settings;
    settings.hstsFile = cache.filePath("Tavrin/hsts.txt");
    const QByteArray address = m_server->url("/s", "http", "localhost");

    {
        CurlHttpClient first(settings);
        QCOMPARE(fetch(first, address).result, "7");
    }
    QFile file(settings.hstsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("localhost"), "the site's HSTS was not written down");

    CurlHttpClient second(settings);
    QCOMPARE(fetch(second, address).result, "7");
    const QList<Hit> hits = this->hits(3);
    QCOMPARE(hits.size(), 3);
    QCOMPARE(hits[0].status, 301);
    QCOMPARE(hits[2].scheme, "https");
}

void TestTlsFetch::hstsFromAPipeDoesNotHold()
{
    START_OR_SKIP();
    QVERIFY(m_server->put("/s", count("7")));
    QTemporaryDir cache;
    HttpClientSettings settings;
    settings.hstsFile = cache.filePath("Tavrin/hsts.txt");
    QVERIFY(QDir().mkpath(QFileInfo(settings.hstsFile).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(settings.hstsFile).constData(), 0600), 0);

    {
        PipeWatchdog watchdog(settings.hstsFile);
        CurlHttpClient client(settings);
        QCOMPARE(fetch(client, m_server->url("/s", "http", "localhost")).result, "7");
        QVERIFY2(!watchdog.fired(), "the fetch waited on the pipe in the HSTS file's place");
    }
    // What the session learnt takes the pipe's place.
    QVERIFY(QFileInfo(settings.hstsFile).isFile());
    QCOMPARE(hostsIn(settings.hstsFile), QByteArrayList{"localhost"});
}

void TestTlsFetch::hstsReadOnceAndKeptToItsBound()
{
    START_OR_SKIP();
    QVERIFY(m_server->put("/s", count("7")));
    QTemporaryDir cache;
    HttpClientSettings settings;
    settings.hstsFile = cache.filePath("Tavrin/hsts.txt");
    QVERIFY(writeHsts(settings.hstsFile, numbered("h", 0, 39999, ".example") << "localhost"));
    const QByteArray address = m_server->url("/s", "http", "localhost");

    {
        CurlHttpClient client(settings);
        QCOMPARE(fetch(client, address).result, "7");
        // Nine transfers at once, eight of them new: none reads the file again.
        std::vector<std::unique_ptr<HttpSession>> sessions;
        for (int i = 0; i < 9; ++i)
            sessions.push_back(client.start(address));
        for (const auto& session : sessions)
            QCOMPARE(session->waitOpen(), HttpSession::Progress::Open);
        sessions.clear();
        QCOMPARE(client.hstsFileReads(), 1);
    }
    // Every fetch went to https straight away: the site's entry was read.
    const QList<Hit> hits = this->hits(10);
    QCOMPARE(hits.size(), 10);
    for (const Hit& hit : hits)
        QCOMPARE(hit.scheme, "https");

    // The latest hosts, the site that sent its header again last of all.
    const QByteArrayList kept = hostsIn(settings.hstsFile);
    QCOMPARE(kept.size(), 1000);
    QCOMPARE(kept.first(), "h39001.example");
    QCOMPARE(kept.last(), "localhost");
}

void TestTlsFetch::hstsOfARedirectThroughManyHostsIsBounded()
{
    // s1.localhost redirects to s2.localhost and on to s30.localhost, each sending its header.
    TlsTestServer::Options options;
    options.hostNames = numbered("s", 1, 30, ".localhost");
    for (int n = 1; n < 30; ++n)
        options.extra += "location = /hop/" + QByteArray::number(n) + " { return 302 https://s" +
                         QByteArray::number(n + 1) + ".localhost:$server_port/hop/" +
                         QByteArray::number(n + 1) + "; }\n";
    options.extra += "location = /hop/30 { return 302 https://s30.localhost:$server_port/s; }\n";
    START_OR_SKIP(options);
    QVERIFY(m_server->put("/s", count("7")));
    QTemporaryDir cache;
    HttpClientSettings settings;
    settings.hstsFile = cache.filePath("Tavrin/hsts.txt");
    const QByteArrayList known = numbered("old", 0, 999, ".example");
    QVERIFY(writeHsts(settings.hstsFile, known));

    CurlHttpClient client(settings);
    QCOMPARE(fetch(client, m_server->url("/hop/1", "https", "s1.localhost")).result, "7");
    client.flush();

    // The page's thirty hosts are the latest; as many of the oldest went.
    const QByteArrayList kept = hostsIn(settings.hstsFile);
    QCOMPARE(kept.size(), 1000);
    QCOMPARE(kept.mid(0, 970), known.mid(30));
    QCOMPARE(kept.mid(970), options.hostNames);
}

void TestTlsFetch::trustedCertificatesFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("neither") << QByteArray() << false;
    QTest::newRow("CURL_CA_BUNDLE") << QByteArray("CURL_CA_BUNDLE") << true;
    QTest::newRow("SSL_CERT_FILE") << QByteArray("SSL_CERT_FILE") << true;
}

void TestTlsFetch::trustedCertificatesFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(bool, trusted);
    START_OR_SKIP();
    QVERIFY(m_server->put("/s", count("8")));
    qunsetenv("CURL_CA_BUNDLE");
    if (!variable.isEmpty())
        qputenv(variable.constData(), QFile::encodeName(m_server->certificate()));
    CurlHttpClient client;

    const FetchOutcome outcome = fetch(client, m_server->url("/s"));
    if (trusted) {
        QCOMPARE(outcome, (FetchOutcome{"8", 200, ""}));
    } else {
        QCOMPARE(outcome.result, "");
        QVERIFY2(outcome.reason.contains("certificate"), qPrintable(outcome.reason));
    }
}

void TestTlsFetch::retryAfterIsHandedOn()
{
    TlsTestServer::Options options;
    options.extra = "location = /busy { add_header Retry-After 120 always; return 429; }\n"
                    "location = /down { add_header Retry-After \"Sun, 06 Nov 2044 08:49:37 GMT\" "
                    "always; return 503; }\n";
    START_OR_SKIP(options);
    QVERIFY(m_server->put("/s", count("9")));
    CurlHttpClient client;

    const auto retryAfter = [&](const QByteArray& target) {
        PageFetch fetch(client, m_server->url(target, "http"), RequestHeaders(), false);
        FakeDesktopServices services;
        fetch.finish(services);
        return fetch.retryAfter();
    };
    QCOMPARE(retryAfter("/busy"), "120");
    QCOMPARE(retryAfter("/down"), "Sun, 06 Nov 2044 08:49:37 GMT");
    // Only the final answer's: the redirect before it had none, and a page without one has none.
    QCOMPARE(retryAfter("/s"), "");
}

QTEST_GUILESS_MAIN(TestTlsFetch)

#include "tst_tlsfetch.moc"
