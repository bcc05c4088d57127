#include "app/frmmain.h"
#include "list/searchlistmodel.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/testhttpserver.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define FAULTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULTS_ASAN 1
#endif
#endif

using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

// Page filler without the count marker or a double quote.
QByteArray filler(qsizetype size)
{
    QByteArray bytes =
        QByteArray("<td><a href=/itm/1>vintage radio</a></td>\n").repeated(size / 42 + 1);
    bytes.truncate(size);
    return bytes;
}

// An address on 127.0.0.1 where nobody listens: a port that was just free.
QByteArray refusedAddress()
{
    return "http://127.0.0.1:" + QByteArray::number(freeLocalPort()) + "/refused";
}

// Passes everything through and notes, at every read, whether events were pumped since the read
// before: the window can only repaint in those pumps.
class WatchedClient : public HttpClient {
public:
    WatchedClient(HttpClient& inner, const FakeDesktopServices& services)
        : m_inner(inner), m_services(services)
    {}

    using HttpClient::open;
    std::unique_ptr<HttpSession> open(const QByteArray& address,
                                      const RequestHeaders& headers) override
    {
        auto session = m_inner.open(address, headers);
        if (!session)
            return nullptr;
        return std::make_unique<Session>(std::move(session), *this);
    }

    int reads = 0;
    int readsWithoutPump = 0;
    qint64 bytes = 0;

private:
    class Session : public HttpSession {
    public:
        Session(std::unique_ptr<HttpSession> inner, WatchedClient& client)
            : m_inner(std::move(inner)), m_client(client)
        {}
        qsizetype read(char* buffer, qsizetype max) override
        {
            const int pumps = m_client.m_services.pumps;
            if (m_client.reads > 0 && pumps == m_client.m_pumpsAtLastRead)
                ++m_client.readsWithoutPump;
            m_client.m_pumpsAtLastRead = pumps;
            ++m_client.reads;
            const qsizetype n = m_inner->read(buffer, max);
            m_client.bytes += n;
            return n;
        }

    private:
        std::unique_ptr<HttpSession> m_inner;
        WatchedClient& m_client;
    };

    HttpClient& m_inner;
    const FakeDesktopServices& m_services;
    int m_pumpsAtLastRead = 0;
};

// The peak resident size from here on, less the resident size now; in bytes.
class PeakGrowth {
public:
    PeakGrowth()
    {
        // Writing 5 to clear_refs starts the peak afresh from the present size.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_start = m_reset ? status("VmRSS:") : maxRss();
    }
    qint64 growth() const { return (m_reset ? status("VmHWM:") : maxRss()) - m_start; }

private:
    static qint64 status(const char* key)
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong() * 1024;
        }
        return 0;
    }
    static qint64 maxRss()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_maxrss) * 1024;
    }
    bool m_reset = false;
    qint64 m_start = 0;
};

} // namespace

class TestNetworkFaults : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void badServerEndsTheSearch_data();
    void badServerEndsTheSearch();
    void hundredMegabytesWithoutACount();

private:
    // Runs the one search of a list that points at the address, through a main window.
    void run(const QByteArray& address);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<CurlHttpClient> m_curl;
    std::unique_ptr<FakeDesktopServices> m_services;
    std::unique_ptr<WatchedClient> m_client;
    std::unique_ptr<frmMain> m_window;
};

void TestNetworkFaults::initTestCase()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestNetworkFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
    // Short time-outs: a page must begin within 2 s, and every read must fill within 1 s.
    m_curl = std::make_unique<CurlHttpClient>(2s, 1s);
    m_services = std::make_unique<FakeDesktopServices>();
    m_services->identity.directory = m_dir->path();
    m_client = std::make_unique<WatchedClient>(*m_curl, *m_services);
}

void TestNetworkFaults::cleanup()
{
    m_window.reset();
    m_client.reset();
    m_services.reset();
    m_curl.reset();
    m_server.reset();
    m_dir.reset();
}

void TestNetworkFaults::run(const QByteArray& address)
{
    QFile list(m_dir->filePath("search.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Fault\r\nNew\r\nNew\r\n" + address + "\r\n");
    list.close();
    m_window = std::make_unique<frmMain>(*m_services, *m_client);
    QCOMPARE(m_window->model()->rowCount(), 1);
    m_window->list()->setCurrentIndex(m_window->model()->index(0, 0));
    m_window->ExecuteSelected();
}

void TestNetworkFaults::badServerEndsTheSearch_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("result");

    // A refused connection has no reply: the row points at a port where nobody listens.
    QTest::newRow("refuses") << Reply() << "";

    Reply reset;
    reset.body = filler(4 * ReadSize);
    reset.cutAfter = ReadSize + 100;
    reset.reset = true;
    QTest::newRow("resets mid-body") << reset << "Error";

    // A byte more often than the stall time-out, so the body never stops arriving.
    Reply trickle;
    trickle.body = filler(64);
    trickle.endless = true;
    trickle.framing = Reply::Framing::UntilClose;
    trickle.pieceSize = 1;
    trickle.pieceDelayMs = 250;
    QTest::newRow("endless body, slowly") << trickle << "Error";

    Reply garbage;
    garbage.bodyOnly = true;
    garbage.body = QByteArray("\x16\x03\x01", 3) + QByteArray(1, '\0') +
                   "garbage \xff\xfe\r\n\r\nvar searchResultTotal = \"5\";";
    QTest::newRow("garbage instead of HTTP") << garbage << "";

    QTest::newRow("redirects in a loop") << TestHttpServer::redirect("/fault") << "";
}

void TestNetworkFaults::badServerEndsTheSearch()
{
    QFETCH(Reply, reply);
    QFETCH(QString, result);
    const bool refused = QByteArray(QTest::currentDataTag()) == "refuses";
    m_server->serve("/fault", reply);

    run(refused ? refusedAddress() : m_server->url("/fault"));

    const SavedSearch& row = m_window->model()->row(0);
    QCOMPARE(row.result, result);
    QCOMPARE(row.lastRun, m_services->timeText);
    QCOMPARE(row.icon, RowIcon::Plain);
    QCOMPARE(m_services->waitPointer.last(), false);
    QCOMPARE(m_client->readsWithoutPump, 0);
    QVERIFY(m_services->messages.isEmpty());
    if (QByteArray(QTest::currentDataTag()) == "redirects in a loop") {
        qInfo("a redirect loop took %lld requests", qint64(m_server->requests().size()));
        // Followed only so far, not until the time-out runs out.
        QVERIFY(m_server->requests().size() <= 31);
    }
}

void TestNetworkFaults::hundredMegabytesWithoutACount()
{
    const qint64 size = 100 * 1024 * 1024;
    Reply big;
    // Generated as it goes, so the server holds no more than its 64 KB pattern.
    big.body = filler(64 * 1024);
    big.endless = true;
    big.cutAfter = size;
    big.framing = Reply::Framing::UntilClose;
    m_server->serve("/fault", big);
    // Time-outs generous enough that a loaded machine does not cut the body short, and page
    // limits beyond this page.
    m_curl = std::make_unique<CurlHttpClient>(10s, 10s, 2 * size, 10min);
    m_client = std::make_unique<WatchedClient>(*m_curl, *m_services);

    // The window shown and asking to be repainted now and then while the page comes in.
    int paints = 0;
    QFile list(m_dir->filePath("search.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Big\r\nNew\r\nNew\r\n" + m_server->url("/fault") + "\r\n");
    list.close();
    m_window = std::make_unique<frmMain>(*m_services, *m_client);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } counter(paints);
    m_window->installEventFilter(&counter);
    m_services->processQtEvents = true;
    m_services->onPump = [this] {
        if (m_services->pumps % 1000 == 0)
            m_window->update();
    };
    m_window->list()->setCurrentIndex(m_window->model()->index(0, 0));

    const PeakGrowth peak;
    m_window->ExecuteSelected();
    const qint64 growth = peak.growth();
    m_window->removeEventFilter(&counter);

    QCOMPARE(m_window->model()->row(0).result, QStringLiteral("Error"));
    QCOMPARE(m_client->bytes, size);
    QCOMPARE(m_client->reads, int(size / ReadSize) + 1);
    QCOMPARE(m_client->readsWithoutPump, 0);
    QVERIFY2(paints >= 10, qPrintable(QString::number(paints)));
    qInfo("100 MB read in %d reads; peak memory grew by %lld KB; %d paints", m_client->reads,
          growth / 1024, paints);
#if defined(FAULTS_ASAN)
    // AddressSanitizer holds freed memory back for a while, so the peak says nothing here.
    Q_UNUSED(growth);
#else
    QVERIFY2(growth < 4 * 1024 * 1024, qPrintable(QString::number(growth)));
#endif
}

QTEST_MAIN(TestNetworkFaults)

#include "tst_networkfaults.moc"
