/*
 * Checks that LazyHttpClient loads its HTTP fetch plugin only at the first fetch made through
 * GetResultCount, and only from the files that pluginFilesFor derives from a program directory.
 * Each test builds a client from that file list and makes one fetch, either to a local plain or
 * TLS server or to an address that is never reached. It then checks the FetchOutcome, loaded() and
 * any file the fetch leaves behind. Environment variables the fetch depends on are set just before
 * the fetch and cleared right after it, so no test leaks them into the next. The last test reads
 * the built program's symbol table with nm.
 */
#include "runs/fetchoutcome.h"
#include "runs/httpclientplugin.h"
#include "runs/lazyhttpclient.h"
#include "runs/resultcount.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/fetchoutcomeprint.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/tlstestserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The program's client: the libcurl plugin, loaded at the first fetch from beside the program or
// from its installed place, and nowhere else; the program itself holds nothing of libcurl.
class TestLazyHttpClient : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists; test mode points QStandardPaths at test-only
    // locations, so no run reads or writes the user's real directories.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void pluginPlaces_data();
    void pluginPlaces();
    void loadsThePluginAtTheFirstFetch();
    void withoutThePluginEveryFetchFails();
    void flushIsPassedOnToThePlugin();
    void otherFileInThePluginsPlace_data();
    void otherFileInThePluginsPlace();
    void programHoldsNoLibcurl();
};

void TestLazyHttpClient::initTestCase()
{
    // Cleared once for the whole run because libcurl reads these variables; if they stayed set,
    // fetches to the local test servers could be sent through a proxy.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

void TestLazyHttpClient::pluginPlaces_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QStringList>("files");
    // Each row gives two candidates: the program's own directory first, then lib/<name> under the
    // program directory's parent. For example, /usr/bin gives /usr/bin/... and then /usr/lib/....
    QTest::newRow("portable") << "/home/u/tavrin"
                              << QStringList{"/home/u/tavrin/libtavrin-curl.so",
                                             "/home/u/lib/tavrin/libtavrin-curl.so"};
    QTest::newRow("installed") << "/usr/bin"
                               << QStringList{"/usr/bin/libtavrin-curl.so",
                                              "/usr/lib/tavrin/libtavrin-curl.so"};
}

void TestLazyHttpClient::pluginPlaces()
{
    QFETCH(QString, programDir);
    QFETCH(QStringList, files);
    // A QStringList comparison checks both the order of the candidates and that there are no
    // others.
    QCOMPARE(LazyHttpClient::pluginFilesFor(programDir), files);
}

void TestLazyHttpClient::loadsThePluginAtTheFirstFetch()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply reply;
    // The server sends the page form that GetResultCount takes a count from, so a working plugin
    // has to yield "3".
    reply.body = pages::count("3");
    server.serve("/s", reply);
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    HttpClientSettings settings;
    // HSTS state goes into the temporary directory, so the run never touches a real cache.
    settings.hstsFile = cache.filePath("Tavrin/hsts.txt");
    LazyHttpClient client(settings, LazyHttpClient::pluginFilesFor(TAVRIN_PLUGIN_DIR));
    // Constructing the client must not load anything; only the fetch below may.
    QVERIFY(!client.loaded());

    FakeDesktopServices services;
    FetchOutcome outcome;
    GetResultCount(QString::fromLatin1(server.url("/s")), client, services, &outcome);
    // The fields are the result, the HTTP status and the reason; an empty reason means nothing
    // went wrong.
    QCOMPARE(outcome, (FetchOutcome{"3", 200, ""}));
    QVERIFY(client.loaded());
}

void TestLazyHttpClient::withoutThePluginEveryFetchFails()
{
    // A plugin on the library search path is not the program's: only its own places count.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    // The search path points at the directory that really holds the plugin, yet the fetch must
    // still fail. This proves the loader does not fall back to loading the library by its bare
    // name.
    qputenv("LD_LIBRARY_PATH", TAVRIN_PLUGIN_DIR);
    LazyHttpClient client(HttpClientSettings(), LazyHttpClient::pluginFilesFor(program.path()));
    FakeDesktopServices services;
    FetchOutcome outcome;
    GetResultCount("http://127.0.0.1:9/s", client, services, &outcome);
    // Cleared before any check runs, so a failing check cannot leave it set for the tests that
    // follow.
    qunsetenv("LD_LIBRARY_PATH");
    // Loading fails before any connection is made: there is no result and no status, only a reason
    // that names the plugin file.
    QCOMPARE(outcome, (FetchOutcome{"", std::nullopt,
                                    "the fetch plugin libtavrin-curl.so could not be loaded"}));
    QVERIFY(!client.loaded());
}

void TestLazyHttpClient::flushIsPassedOnToThePlugin()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    HttpClientSettings settings;
    settings.hstsFile = cache.filePath("Tavrin/hsts.txt");
    LazyHttpClient client(settings, LazyHttpClient::pluginFilesFor(TAVRIN_PLUGIN_DIR));
    // Before the first fetch there is nothing to write, and nothing is loaded for it.
    client.flush();
    QVERIFY(!client.loaded());
    QVERIFY(!QFileInfo::exists(settings.hstsFile));

    // problem() is non-empty when the TLS server cannot run, and the test is then skipped rather
    // than failed.
    TlsTestServer server;
    if (!server.problem().isEmpty())
        QSKIP(qPrintable(server.problem()));
    QVERIFY(server.put("/s", pages::count("5")));
    // Lets the plugin's https fetch verify the test server's certificate; it is cleared straight
    // after the fetch.
    qputenv("CURL_CA_BUNDLE", QFile::encodeName(server.certificate()));
    FakeDesktopServices services;
    FetchOutcome outcome;
    // The host is "localhost" rather than a numeric address, because the HSTS file is checked for
    // that host name below.
    GetResultCount(QString::fromLatin1(server.url("/s", "https", "localhost")), client, services,
                   &outcome);
    qunsetenv("CURL_CA_BUNDLE");
    QCOMPARE(outcome, (FetchOutcome{"5", 200, ""}));
    // The site asked for https only: written down now, while the client lives on.
    client.flush();
    QFile file(settings.hstsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The host now appears in the file, while before the first fetch no file existed; so flush
    // reached the loaded plugin.
    QVERIFY2(file.readAll().contains("localhost"), "the site's HSTS was not written down");
}

void TestLazyHttpClient::otherFileInThePluginsPlace_data()
{
    QTest::addColumn<QString>("file"); // what stands as libtavrin-curl.so; "junk": a text
    QTest::addColumn<QString>("said"); // after the file's path
    // The bytes a candidate writes to the mark file if its code ever runs; empty means it must
    // never have run.
    QTest::addColumn<QByteArray>("loaded");
    // Rows like this one are expected to be turned away without running any of the file's code, so
    // their mark stays empty.
    QTest::newRow("another kind of Qt plugin")
        << MARK_THEME_PLUGIN
        << " is not Tavrin's fetch plugin but a plugin that offers "
           "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1"
        << QByteArray();
    // The other version offers an interface ending in "/0"; the reason has to name both that one
    // and this build's HttpClientFactory_iid.
    QTest::newRow("the fetch plugin of another version")
        << MARK_OLD_FETCH_PLUGIN
        << " is the fetch plugin of another version of Tavrin: it offers "
           "example.larkfieldworks.Tavrin.HttpClientFactory/0, where this one takes " HttpClientFactory_iid
        << QByteArray();
    // After "(" the loader's own message follows; it is not pinned, because only a prefix of the
    // reason is compared.
    QTest::newRow("a shared library that is no plugin")
        << MARK_LIBRARY << " is not a plugin (" << QByteArray();
    QTest::newRow("a file that is no library") << "junk"
                                               << " is not a plugin (" << QByteArray();
    // Only this one is loaded: nothing but its object can tell.
    QTest::newRow("a plugin that names the fetch interface without offering it")
        << MARK_FETCH_PLUGIN
        << " names Tavrin's fetch interface (" HttpClientFactory_iid ") "
           "but does not offer it"
        << QByteArray("fetch-plugin\n");
}

void TestLazyHttpClient::otherFileInThePluginsPlace()
{
    QFETCH(QString, file);
    QFETCH(QString, said);
    QFETCH(QByteArray, loaded);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString plugin = program.filePath("libtavrin-curl.so");
    // "junk" is a row value that writes a text file in the plugin's place instead of copying a
    // built file.
    if (file == "junk") {
        QFile junk(plugin);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("Not a library at all\n");
    } else {
        QVERIFY(QFile::copy(file, plugin));
    }
    const QString mark = program.filePath("mark");
    // Tells the candidate file where to record that its code ran.
    qputenv("TAVRIN_TEST_MARK", QFile::encodeName(mark));
    LazyHttpClient client(HttpClientSettings(), LazyHttpClient::pluginFilesFor(program.path()));
    FakeDesktopServices services;
    FetchOutcome outcome;
    GetResultCount("http://127.0.0.1:9/s", client, services, &outcome);
    qunsetenv("TAVRIN_TEST_MARK");

    QVERIFY(!client.loaded());
    QCOMPARE(outcome.result, QString());
    const QString expected =
        "the fetch plugin libtavrin-curl.so could not be loaded: " + plugin + said;
    // Only a prefix is compared, because the loader's message that follows varies.
    QVERIFY2(outcome.reason.startsWith(expected), qPrintable(outcome.reason));
    // The reason must carry the loader's real message, not a generic one.
    QVERIFY2(!outcome.reason.contains("Unknown error"), qPrintable(outcome.reason));
    QFile marked(mark);
    // A missing mark file counts as empty, which matches rows whose code must never run.
    QCOMPARE(marked.open(QIODevice::ReadOnly) ? marked.readAll() : QByteArray(), loaded);
}

void TestLazyHttpClient::programHoldsNoLibcurl()
{
    const QString nm = QStandardPaths::findExecutable("nm");
    if (nm.isEmpty())
        QSKIP("nm is not installed (package binutils)");
    // Every symbol it defines or uses, its dynamic ones included.
    QByteArray table;
    // The -D run lists dynamic symbols, including those the program imports from shared libraries;
    // the plain run lists its own symbol table. The two outputs are joined into one table.
    for (const QStringList& arguments : {QStringList{"-D", TAVRIN_PROGRAM}, {TAVRIN_PROGRAM}}) {
        QProcess symbols;
        symbols.start(nm, arguments);
        QVERIFY(symbols.waitForFinished(60000));
        table += symbols.readAllStandardOutput();
    }
    // This is a control: the table has to contain a Qt symbol, so an empty or failed nm run cannot
    // pass the check below.
    QVERIFY(table.contains("QApplication"));
    // The leading space matches nm's column layout, so "curl_" is only found at the start of a
    // symbol name.
    QVERIFY2(!table.contains(" curl_"), "the program defines or uses a libcurl function");
}

QTEST_GUILESS_MAIN(TestLazyHttpClient)

#include "tst_lazyhttpclient.moc"
