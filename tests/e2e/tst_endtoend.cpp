// The real program on a real X display, driven by the pointer and the keyboard as a user would.

#include "list/searchlistfile.h"
#include "platform/twips.h"
#include "tests/e2e/virtualdisplay.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>

namespace {

const QString kMainWindow = QStringLiteral("^Tavrin -- eBay Auction Watcher v");
// The editor's caption is the main window's without the version.
const QString kEditor = QStringLiteral("^Tavrin -- eBay Auction Watcher$");
constexpr int kWindowWaitMs = 20000;

// The middle of a control of the main window, from its place in twips.
QPoint centre(int left, int top, int width, int height)
{
    return twipsRect(left, top, width, height).center();
}
const QPoint kAddButton = centre(360, 6120, 825, 465);
const QPoint kExecuteAllButton = centre(4440, 6360, 1650, 465);
const QPoint kExitButton = centre(7320, 6360, 825, 465);
// The lower half of the list, below its rows.
const QPoint kEmptyList = centre(240, 3500, 7935, 2400);

// Polls the condition; false when it still fails at the end of the time.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

// The searches that the run history beside the list has a run of; 0 while it can't be read.
int searchesInHistory(const QString& path)
{
    int searches = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("endtoend-history"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT COUNT(DISTINCT address) FROM outcomes"), db);
            if (query.next())
                searches = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("endtoend-history"));
    return searches;
}

// The request target as the program fetches it: blanks go as plus signs.
QByteArray fetched(QByteArray target)
{
    return target.replace(' ', '+');
}

// A copy of the built program in a folder of its own, with its list file beside it, running on
// the display with settings of its own.
struct Program {
    QTemporaryDir dir;
    QProcess process;

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString listPath() const { return dir.filePath(QStringLiteral("search.txt")); }
    bool writeList(const QByteArray& bytes) const
    {
        QFile f(listPath());
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QByteArray list() const
    {
        QFile f(listPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString start(const VirtualDisplay& display, const QString& pathFirst = {})
    {
        const QString binary = dir.filePath(QStringLiteral("tavrin"));
        if (!QFile::copy(QStringLiteral(TAVRIN_PROGRAM), binary))
            return QStringLiteral("could not copy %1").arg(TAVRIN_PROGRAM);
        QFile::setPermissions(binary, QFile::permissions(QStringLiteral(TAVRIN_PROGRAM)));
        // The fetch plugin goes beside the program, where a portable copy has it.
        const QString plugin = QStringLiteral(TAVRIN_FETCH_PLUGIN);
        if (!QFile::copy(plugin, dir.filePath(QFileInfo(plugin).fileName())))
            return QStringLiteral("could not copy %1").arg(plugin);
        // So does the help page.
        const QString help = QFileInfo(QStringLiteral(TAVRIN_PROGRAM)).dir().filePath("help.html");
        if (!QFile::copy(help, dir.filePath(QStringLiteral("help.html"))))
            return QStringLiteral("could not copy %1").arg(help);
        const QString config = dir.filePath(QStringLiteral("config"));
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(config);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!pathFirst.isEmpty())
            env.insert(QStringLiteral("PATH"),
                       pathFirst + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The list's lock goes into the state folder.
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        // The sites' HSTS file goes into the user's cache folder.
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(env);
        // The alert sound is looked up from the current folder.
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithTest(process);
        process.start(binary, {});
        return process.waitForStarted(10000) ? QString() : process.errorString();
    }
    // Waits for the program to end of itself; false when it is still running or crashed.
    bool finished()
    {
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_display.stop(); }
    void executeAllByPointerWritesTheCounts();
    void searchAddedByKeyboardIsStored();
    void browserStartsWithTheDefaultSignals();

private:
    VirtualDisplay m_display;
};

void TestEndToEnd::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString problem = m_display.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No X server could be started for the end-to-end "
                                        "tests: %1")
                             .arg(problem)));
    QVERIFY2(m_display.xdotool({QStringLiteral("version")}),
             "xdotool is needed to drive the program (scripts/install-deps installs it)");
}

void TestEndToEnd::executeAllByPointerWritesTheCounts()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    struct Search {
        QByteArray name, target, body, result;
    };
    const QList<Search> searches = {
        {"Radios", "/radio", pages::withCountAt(15000, 30000, "17"), "17"},
        // A blank in a stored address is escaped before the fetch.
        {"Clocks", "/clock?q=mantel clock", pages::withCountAt(100, 200, "1,234"), "1,234"},
        {"Lamps", "/lamp", pages::withCountAt(100, 200, "0"), "0"},
        {"Nothing", "/none", pages::filler(500), "Error"},
        {"Too many", "/many", pages::tooMany + pages::count("10,000+"), "+++"},
    };
    const Search last{"Last", "/last", pages::count("3"), "3"};
    QByteArray file;
    for (const Search& s : searches + QList<Search>{last}) {
        TestHttpServer::Reply reply;
        reply.body = s.body;
        server.serve(fetched(s.target), reply);
        file += s.name + "\r\nNew\r\nNew\r\n" + server.url(s.target) + "\r\n";
    }

    Program program;
    QVERIFY(program.writeList(file));
    const QString before = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    const QString started = program.start(m_display);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const qulonglong window = m_display.waitForWindow(kMainWindow, kWindowWaitMs);
    QVERIFY2(window, "the main window did not appear");

    QVERIFY(m_display.click(window, kExecuteAllButton));
    // A row's run reaches the history right after its row: once every search is there, every
    // row holds its outcome, and the close that follows can't fall in the middle of the run.
    QVERIFY2(waitUntil(
                 [&] {
                     return searchesInHistory(program.dir.filePath("history.sqlite")) ==
                            searches.size() + 1;
                 },
                 30000),
             "Execute All did not reach the last search");
    QVERIFY(m_display.click(window, kExitButton));
    QVERIFY2(program.finished(), "the program did not end after Exit");
    const QString after = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);

    // One fetch a search; the pages of the next rows are fetched while earlier ones are shown,
    // so the requests may come in any order.
    QList<QByteArray> requested;
    for (const TestHttpServer::Request& request : server.requests())
        requested << request.line;
    QList<QByteArray> expected;
    for (const Search& s : searches + QList<Search>{last})
        expected << "GET " + fetched(s.target) + " HTTP/1.1";
    std::sort(requested.begin(), requested.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(requested, expected);

    const QList<SavedSearch> rows = searchlistfile::parse(program.list());
    QCOMPARE(rows.size(), searches.size() + 1);
    for (int i = 0; i < searches.size(); ++i) {
        const SavedSearch& row = rows[i];
        QCOMPARE(row.name.toLatin1(), searches[i].name);
        QCOMPARE(row.address.toLatin1(), server.url(searches[i].target));
        QCOMPARE(row.result.toLatin1(), searches[i].result);
        QVERIFY2(row.lastRun.startsWith(before) || row.lastRun.startsWith(after),
                 qPrintable(row.lastRun));
    }
    QCOMPARE(rows.last().name.toLatin1(), last.name);
    QCOMPARE(rows.last().address.toLatin1(), server.url(last.target));
    QCOMPARE(rows.last().result.toLatin1(), last.result);
}

void TestEndToEnd::searchAddedByKeyboardIsStored()
{
    Program program;
    const QString started = program.start(m_display);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const qulonglong window = m_display.waitForWindow(kMainWindow, kWindowWaitMs);
    QVERIFY2(window, "the main window did not appear");

    QVERIFY(m_display.click(window, kAddButton));
    const qulonglong editor = m_display.waitForWindow(kEditor, kWindowWaitMs);
    QVERIFY2(editor, "the editor did not open");
    // Keys go where the focus is when they are made, so the editor must hold it first.
    QVERIFY2(m_display.waitForFocus(editor, kWindowWaitMs), "the editor did not take the focus");
    // The title words box has the focus, the name box is next; Enter is Save.
    QVERIFY(m_display.xdotool({"type", "--delay", "20", "ipod nano"}));
    QVERIFY(m_display.xdotool({"key", "Tab"}));
    QVERIFY(m_display.xdotool({"type", "--delay", "20", "Music players"}));
    QVERIFY(m_display.xdotool({"key", "Return"}));
    QVERIFY2(m_display.waitForNoWindow(kEditor, kWindowWaitMs), "Enter left the editor open");

    QVERIFY(m_display.click(window, kExitButton));
    QVERIFY2(program.finished(), "the program did not end after Exit");
    QCOMPARE(program.list(),
             QByteArray("Music players\r\nNew\r\nNew\r\n"
                        "https://www.ebay.com/sch/i.html?_nkw=ipod+nano&_in_kw=1&LH_TitleDesc=1&"
                        "_sacat=0&_sop=1&LH_PrefLoc=1\r\n"));
}

void TestEndToEnd::browserStartsWithTheDefaultSignals()
{
    // The desktop's opener, standing in for the browser: it writes down the signals it ignores
    // and catches as it starts.
    QTemporaryDir bin;
    const QString mark = bin.filePath(QStringLiteral("signals"));
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ngrep '^Sig' /proc/$$/status > '" + QFile::encodeName(mark) +
                 ".part'\nmv '" + QFile::encodeName(mark) + ".part' '" + QFile::encodeName(mark) +
                 "'\n");
    script.close();
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    Program program;
    const QString started = program.start(m_display, bin.path());
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const qulonglong window = m_display.waitForWindow(kMainWindow, kWindowWaitMs);
    QVERIFY2(window, "the main window did not appear");
    // A click in the empty list gives the window the keyboard.
    QVERIFY(m_display.click(window, kEmptyList));
    QVERIFY2(m_display.waitForFocus(window, kWindowWaitMs), "the window did not take the focus");
    // The help page goes to the browser.
    QVERIFY(m_display.xdotool({"key", "F1"}));
    QVERIFY2(waitUntil([&] { return QFileInfo::exists(mark); }, 20000), "no browser started");
    QVERIFY(m_display.click(window, kExitButton));
    QVERIFY2(program.finished(), "the program did not end after Exit");

    // SIGXFSZ is neither ignored nor caught: a write past the user's file-size limit ends the
    // browser as it would have without Tavrin.
    QFile written(mark);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray lines = written.readAll();
    const quint64 bit = quint64(1) << (SIGXFSZ - 1);
    for (const QByteArray& name : {QByteArray("SigIgn"), QByteArray("SigCgt")}) {
        const qsizetype at = lines.indexOf(name + ':');
        QVERIFY2(at >= 0, lines.constData());
        const QByteArray mask = lines.mid(at + name.size() + 1).split('\n').first().trimmed();
        QVERIFY2(!(mask.toULongLong(nullptr, 16) & bit), lines.constData());
    }
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
