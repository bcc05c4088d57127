// tavrin --run-all: the real program, as a portable copy of its own, without a display or a
// session bus, against a local HTTP server.
#include "app/frmmain.h"
#include "app/singleinstance.h"
#include "history/historystore.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/timetext.h"
#include "runs/curl/curlhttpclient.h"
#include "runs/fetchoutcome.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/filefaults.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstring>
#include <signal.h>
#include <sys/prctl.h>

namespace {

// A search of the tests' lists, by what its page gives.
enum class Page { Count17, Count1234, Count0, NoCount, TooMany, Refused, NotFound };

// One row of a test list: its name, the kind of page it is sent to, and whether its address asks
// for an alert.
struct Search {
    QByteArray name;
    Page page;
    // An alert search has a space after its address in the list, as address() writes it.
    bool alert = false;
};

// What a run of a search writes: its result and the line the program prints for it.
struct Expected {
    QString result;
    QString line;
    QVariant status; // the HTTP status, null without a response
    // Empty when the page gave a count.
    QString reason;
};

// Gives the result, the printed line and the history fields each kind produces on its first run.
// Every line says "(0 new)" because a first count is the one seen. Refused has no response, so an
// empty result and a null status; NotFound's 404 page also has no count, so its reason names both.
Expected expected(const Search& s)
{
    const QString name = QString::fromUtf8(s.name);
    switch (s.page) {
    case Page::Count17:
        return {"17", name + ": 17 (0 new)", 200, ""};
    case Page::Count1234:
        return {"1,234", name + ": 1,234 (0 new)", 200, ""};
    case Page::Count0:
        return {"0", name + ": 0 (0 new)", 200, ""};
    case Page::NoCount:
        return {"Error", name + ": Error, no count on the page (0 new)", 200,
                "no count on the page"};
    case Page::TooMany:
        return {"+++", name + ": +++, too many items (0 new)", 200, "too many items"};
    case Page::Refused:
        return {"", name + ": no result, connection refused (0 new)", QVariant(),
                "connection refused"};
    case Page::NotFound:
        return {"Error", name + ": Error, HTTP 404 Not Found, no count on the page (0 new)", 404,
                "HTTP 404 Not Found, no count on the page"};
    }
    // Follows a switch over every Page, so it is reached only by a value outside the enum.
    return {};
}

// The local server with one page of each kind, and an address where nothing listens.
struct Site {
    TestHttpServer server;
    // The address of a server destroyed when the constructor ends, so nothing listens on its port
    // when the searches run.
    QByteArray refused;

    Site()
    {
        // One served target for each kind that answers with a body. NotFound goes to /not-here,
        // which is never served, and Refused goes to the closed port.
        const QList<std::pair<QByteArray, QByteArray>> bodies = {
            {"/17", pages::withCountAt(15000, 30000, "17")},
            {"/1234", pages::withCountAt(100, 200, "1,234")},
            {"/0", pages::count("0")},
            {"/none", pages::filler(500)},
            {"/many", pages::tooMany + pages::count("10,000+")},
        };
        for (const auto& [target, body] : bodies) {
            TestHttpServer::Reply reply;
            reply.body = body;
            server.serve(target, reply);
        }
        // closed lives only within this constructor; its url is taken before it goes.
        TestHttpServer closed;
        refused = closed.url("/gone");
    }
    QByteArray address(const Search& s) const
    {
        QByteArray address;
        switch (s.page) {
        case Page::Count17:
            address = server.url("/17");
            break;
        case Page::Count1234:
            address = server.url("/1234");
            break;
        case Page::Count0:
            address = server.url("/0");
            break;
        case Page::NoCount:
            address = server.url("/none");
            break;
        case Page::TooMany:
            address = server.url("/many");
            break;
        case Page::Refused:
            address = refused;
            break;
        case Page::NotFound:
            address = server.url("/not-here");
            break;
        }
        // The trailing space marks an alert search and stays part of the address compared in the
        // output, the list and the history.
        return s.alert ? address + ' ' : address;
    }
    // Writes four CRLF lines per search: name, "New" as last run, "New" as result, and the
    // address. withoutLastRuns relies on this same form.
    QByteArray list(const QList<Search>& searches) const
    {
        QByteArray bytes;
        for (const Search& s : searches)
            bytes += s.name + "\r\nNew\r\nNew\r\n" + address(s) + "\r\n";
        return bytes;
    }
};

// What a start of the program came to.
struct Ended {
    // False when the program outlived the 60-second wait and was killed.
    bool finished = false;
    // The exit code after a normal exit; -1 after a signal or a kill.
    int status = -1;
    QByteArray out;
    QByteArray err;
    // started and ended bracket the run in UTC, so the times of its results can be checked to fall
    // between them.
    QDateTime started;
    QDateTime ended;
};

// A portable copy of the built program (with its fetch plugin beside it, where a portable copy
// has it) in a folder of its own, and the user's folders it runs with: no display, no session
// bus, settings, data, state, cache and runtime folders of its own.
struct Portable {
    QTemporaryDir dir;
    // Empty unless copying the program or its plugin failed; every test checks it before it runs
    // anything.
    QString problem;

    Portable()
    {
        // Creates each folder the environment points at. runtime is set to owner-only access, the
        // mode the XDG base directory rules require of XDG_RUNTIME_DIR.
        for (const char* name : {"program", "config", "data", "state", "cache", "runtime"})
            QDir().mkpath(dir.filePath(name));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString program = dir.filePath("program/tavrin");
        const QString plugin = QStringLiteral(TAVRIN_FETCH_PLUGIN);
        // The copy keeps the built program's permissions, so it stays executable; the plugin goes
        // beside it under its own file name.
        if (!QFile::copy(TAVRIN_PROGRAM, program) ||
            !QFile::setPermissions(program, QFile::permissions(TAVRIN_PROGRAM)) ||
            !QFile::copy(plugin, dir.filePath("program/" + QFileInfo(plugin).fileName())))
            problem = "the program could not be copied";
    }
    QString folder() const { return dir.filePath("program"); }
    // The list lives beside the program, and the history beside the list.
    QString list() const { return dir.filePath("program/search.txt"); }
    QString history() const { return dir.filePath("program/history.sqlite"); }
    // Where the history goes when the program folder can't be written, as listThatCantBeSaved
    // shows.
    QString stateFolder() const { return dir.filePath("state/Tavrin"); }

    QProcessEnvironment environment() const
    {
        // Starts from the test's own environment and removes every way to a display or a session
        // bus, so the run can open no window and reach no desktop session.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        const std::pair<const char*, const char*> homes[] = {
            {"XDG_CONFIG_HOME", "config"},  {"XDG_DATA_HOME", "data"},
            {"XDG_STATE_HOME", "state"},    {"XDG_CACHE_HOME", "cache"},
            {"XDG_RUNTIME_DIR", "runtime"},
        };
        // Every XDG home points into the temporary folder, so nothing the program writes reaches
        // the user's real folders.
        for (const auto& [variable, folder] : homes)
            env.insert(variable, dir.filePath(folder));
        return env;
    }

    Ended run(const QStringList& arguments = {"--run-all"}) const
    {
        return run(arguments, environment());
    }
    Ended run(const QStringList& arguments, const QProcessEnvironment& env) const
    {
        Ended ended;
        QProcess process;
        process.setProcessEnvironment(env);
        // The child is killed if the test process dies, so no run outlives the test.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        ended.started = QDateTime::currentDateTimeUtc();
        process.start(folder() + "/tavrin", arguments);
        // Only keeps a broken build from hanging the test.
        ended.finished = process.waitForFinished(60000);
        ended.ended = QDateTime::currentDateTimeUtc();
        ended.out = process.readAllStandardOutput();
        ended.err = process.readAllStandardError();
        // A program still running after 60 seconds is killed, which leaves finished false and
        // status -1.
        if (!ended.finished)
            process.kill();
        else if (process.exitStatus() == QProcess::NormalExit)
            ended.status = process.exitCode();
        return ended;
    }
};

// The last-run texts the program can have written between the two times: the local time of each
// second between them, as the user's locale writes it.
QStringList timeTextsBetween(const QDateTime& from, const QDateTime& to)
{
    QStringList texts;
    // Allows one second of margin at each end and steps a second at a time. A run from 12:00:00.8
    // to 12:00:02.1 gives texts for 11:59:59.8, 12:00:00.8, 12:00:01.8 and 12:00:02.8.
    for (QDateTime t = from.addSecs(-1); t <= to.addSecs(1); t = t.addSecs(1))
        texts << localDateTimeText(t.toLocalTime(), QLocale());
    return texts;
}

// Rows of a query on a history file, each as its columns joined by "|".
QStringList historyRows(const QString& path, const QString& query)
{
    QStringList rows;
    // A named connection of its own, so the query never touches Qt's default connection.
    const QString connection = QStringLiteral("runall-history");
    {
        // The handle lives only in the inner block and is gone before removeDatabase, which Qt
        // needs in order to drop the connection cleanly.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Opened read-only, so reading the history leaves the file as the program wrote it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(query, db);
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
                rows << columns.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // A file that won't open gives an empty list.
    return rows;
}

// Ordered by id, which follows the order in which the runs were recorded.
const QString kOutcomes =
    QStringLiteral("SELECT name, address, runs, result, http_status, reason FROM outcomes "
                   "ORDER BY id");
// Ordered by address, so it is compared with a sorted list.
const QString kSeen = QStringLiteral("SELECT address, count FROM seen ORDER BY address");

// The list file's rows with their last-run texts left out.
QByteArray withoutLastRuns(const QByteArray& listFile)
{
    QList<QByteArray> lines = listFile.split('\n');
    for (qsizetype i = 1; i < lines.size(); i += 4)
        lines[i] = "<last run>\r";
    return lines.join('\n');
}

// One search of each kind; Radios and Lamps ask for an alert.
const QList<Search> kEveryKind = {
    {"Radios", Page::Count17, true}, {"Clocks", Page::Count1234}, {"Lamps", Page::Count0, true},
    {"Nothing", Page::NoCount},      {"Too many", Page::TooMany}, {"Gone", Page::Refused},
    {"Moved", Page::NotFound},
};

} // namespace

// Every test starts the built program as a separate process, against local servers and folders of
// its own.
class TestRunAll : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runsEverySearch_data();
    void runsEverySearch();
    void sameAsTheWindow();
    void countsNewSinceSeen();
    void exitStatus_data();
    void exitStatus();
    void aSearchThatStoppedWorkingIsToldAndFailsTheRunOnce_data();
    void aSearchThatStoppedWorkingIsToldAndFailsTheRunOnce();
    void refusedWhileTheListIsHeld_data();
    void refusedWhileTheListIsHeld();
    void runsWhereNoLockCanBeMade();
    void listThatCantBeSaved();
    void leavesAnEarlierHistoryUnsummed();
    void saysOnceThatTheHistoryWasSetAside();
    void endsPolitelyOnASignal_data();
    void endsPolitelyOnASignal();
    void siteThatAsksToWait();
    void siteCheckHoldsTheNextRuns();
    void controlCharactersAreShown();
    void historyHeldByAnotherProgram();
    void pausedSearchesAreLeftOut_data();
    void pausedSearchesAreLeftOut();
};

void TestRunAll::initTestCase()
{
    // Test mode keeps this process's standard paths, including those of the windows some tests
    // open here, away from the user's folders.
    QStandardPaths::setTestModeEnabled(true);
    // Fails at once when the program under test is not an executable file.
    QVERIFY(QFileInfo(TAVRIN_PROGRAM).isExecutable());
}

void TestRunAll::runsEverySearch_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("a line per search") << false;
    QTest::newRow("--json") << true;
}

void TestRunAll::runsEverySearch()
{
    QFETCH(bool, json);
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(filefaults::writeFile(program.list(), site.list(kEveryKind)));

    // The same list in both rows; only the output form differs.
    const Ended ended =
        program.run(json ? QStringList{"--run-all", "--json"} : QStringList{"--run-all"});
    QVERIFY2(ended.finished, ended.err.constData());
    // "Error" and the empty result: a search didn't run as it should.
    QCOMPARE(ended.status, 1);

    // Every search, in the list's order.
    const QStringList lastRuns = timeTextsBetween(ended.started, ended.ended);
    if (json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(ended.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QVERIFY(document.isArray());
        const QJsonArray array = document.array();
        QCOMPARE(array.size(), kEveryKind.size());
        for (qsizetype i = 0; i < kEveryKind.size(); ++i) {
            const QJsonObject o = array.at(i).toObject();
            const Expected e = expected(kEveryKind.at(i));
            QCOMPARE(o.value("name").toString(), QString::fromUtf8(kEveryKind.at(i).name));
            QCOMPARE(o.value("address").toString(),
                     QString::fromUtf8(site.address(kEveryKind.at(i))));
            QCOMPARE(o.value("result").toString(), e.result);
            QCOMPARE(o.value("reason").toString(), e.reason);
            if (e.status.isNull())
                QVERIFY(o.value("http_status").isNull());
            else
                QCOMPARE(o.value("http_status").toInt(-1), e.status.toInt());
            QCOMPARE(o.value("new").toDouble(-1), 0.0);
            // Only Radios asks for an alert and finds items.
            QCOMPARE(o.value("alert"), QJsonValue(i == 0));
            QCOMPARE(o.value("stopped_working"), QJsonValue(false));
            const QString lastRun = o.value("last_run").toString();
            // last_run is ISO 8601 in UTC with a trailing Z, and it falls between one second
            // before the start and the end.
            const QDateTime at = QDateTime::fromString(lastRun, Qt::ISODate);
            QVERIFY2(at.isValid() && at.timeSpec() == Qt::UTC && lastRun.endsWith('Z'),
                     qPrintable(lastRun));
            QVERIFY2(at >= ended.started.addSecs(-1) && at <= ended.ended, qPrintable(lastRun));
        }
    } else {
        QStringList lines;
        for (const Search& s : kEveryKind)
            lines << expected(s).line;
        // One line per search, in list order, each ending in a newline.
        QCOMPARE(QString::fromUtf8(ended.out), lines.join('\n') + '\n');
    }

    // The list as Execute All followed by Exit writes it: the times of the runs and the results.
    const auto rows = searchlistfile::load(program.list());
    // The list must load back with each search's name, address and result, and a last-run text
    // from one of the run's seconds.
    QVERIFY(rows);
    QCOMPARE(rows->size(), kEveryKind.size());
    for (qsizetype i = 0; i < kEveryKind.size(); ++i) {
        const SavedSearch& row = rows->at(i);
        QCOMPARE(row.name, QString::fromUtf8(kEveryKind.at(i).name));
        QCOMPARE(row.address, QString::fromUtf8(site.address(kEveryKind.at(i))));
        QCOMPARE(row.result, expected(kEveryKind.at(i)).result);
        // The time is written in the local format, so it is matched against every text the run's
        // seconds could give.
        QVERIFY2(lastRuns.contains(row.lastRun), qPrintable(row.lastRun));
    }

    // The history beside the list: a row for each search, and the first counts as seen counts.
    QStringList outcomes;
    // runs is 1 for each search: each ran once.
    for (const Search& s : kEveryKind) {
        const Expected e = expected(s);
        outcomes << QStringList{QString::fromUtf8(s.name),
                                QString::fromUtf8(site.address(s)),
                                "1",
                                e.result,
                                e.status.isNull() ? "NULL" : e.status.toString(),
                                e.reason}
                        .join('|');
    }
    QCOMPARE(historyRows(program.history(), kOutcomes), outcomes);
    // Only counts become seen counts: 17, then 1234 without its comma, then 0. The error, "+++"
    // and refused searches add none.
    QStringList seen{QString::fromUtf8(site.address(kEveryKind.at(0))) + "|17",
                     QString::fromUtf8(site.address(kEveryKind.at(1))) + "|1234",
                     QString::fromUtf8(site.address(kEveryKind.at(2))) + "|0"};
    // Sorted to match kSeen's order by address.
    seen.sort();
    QCOMPARE(historyRows(program.history(), kSeen), seen);
    // A run whose searches fail still writes nothing to standard error.
    QCOMPARE(ended.err, QByteArray());
}

void TestRunAll::sameAsTheWindow()
{
    Site site;
    QVERIFY(site.server.isListening());
    const QByteArray list = site.list(kEveryKind);

    // The window: Execute All, then Exit.
    QTemporaryDir windowFolder;
    QVERIFY(filefaults::writeFile(windowFolder.filePath("search.txt"), list));
    {
        // The window runs in this process on the same list, kept in a folder of its own.
        FakeDesktopServices services;
        services.identity.directory = windowFolder.path();
        CurlHttpClient client;
        frmMain window(services, client);
        window.ExecuteAll();
        // Closing writes the list and the history; the block ends the window before either file is
        // read.
        QVERIFY(window.close());
    }

    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(filefaults::writeFile(program.list(), list));
    const Ended ended = program.run();
    QVERIFY2(ended.finished, ended.err.constData());

    // The two lists are equal apart from their last runs, which differ between the two runs.
    QCOMPARE(withoutLastRuns(filefaults::readAll(program.list())),
             withoutLastRuns(filefaults::readAll(windowFolder.filePath("search.txt"))));
    const QString windowHistory = windowFolder.filePath("history.sqlite");
    QCOMPARE(historyRows(program.history(), kOutcomes), historyRows(windowHistory, kOutcomes));
    QCOMPARE(historyRows(program.history(), kSeen), historyRows(windowHistory, kSeen));
}

void TestRunAll::countsNewSinceSeen()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(filefaults::writeFile(program.list(),
                                  "Radios\r\nNew\r\nNew\r\n" + server.url("/radio") + "\r\n"));
    // The first count is the one seen; a fall and a rise count from it, not from the low point;
    // a page without a count leaves the search as new as it was.
    const QList<std::pair<QByteArray, double>> runs = {
        {"12", 0}, {"15", 3}, {"10", 0}, {"14", 2}, {"", 2},
    };
    // Each pass serves the next page and runs the program once. 12 is seen first, giving 0 new; 15
    // gives 3; 10 gives 0 and never less; 14 gives 2, counted from 12; a page with no count keeps
    // 2.
    for (const auto& [count, fresh] : runs) {
        TestHttpServer::Reply reply;
        // An empty count stands for a page of filler with no count in it.
        reply.body = count.isEmpty() ? pages::filler(100) : pages::count(count);
        server.serve("/radio", reply);
        const Ended ended = program.run({"--run-all", "--json"});
        QVERIFY2(ended.finished, ended.err.constData());
        const QJsonArray array = QJsonDocument::fromJson(ended.out).array();
        QCOMPARE(array.size(), 1);
        QCOMPARE(array.at(0).toObject().value("new").toDouble(-1), fresh);
    }
    // And as a line.
    const Ended ended = program.run();
    // The page still has no count, so the line keeps the 2 new from before.
    QCOMPARE(ended.out, QByteArray("Radios: Error, no count on the page (2 new)\n"));
}

void TestRunAll::exitStatus_data()
{
    QTest::addColumn<QList<Page>>("searches"); // none: no list at all
    QTest::addColumn<int>("status");
    QTest::newRow("every search gives a count") << QList<Page>{Page::Count17, Page::Count0} << 0;
    QTest::newRow("too many items is a result") << QList<Page>{Page::TooMany} << 0;
    QTest::newRow("a page without a count") << QList<Page>{Page::Count17, Page::NoCount} << 1;
    // A refused address fails the run even when a later search gives a count.
    QTest::newRow("an address that doesn't open") << QList<Page>{Page::Refused, Page::Count17} << 1;
    // An empty list means no list file is written before the run.
    QTest::newRow("no list") << QList<Page>{} << 0;
}

void TestRunAll::exitStatus()
{
    QFETCH(QList<Page>, searches);
    QFETCH(int, status);
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QList<Search> list;
    // Named "Search 0", "Search 1" and so on, by position.
    for (Page page : searches)
        list.append({"Search " + QByteArray::number(list.size()), page});
    if (!list.isEmpty())
        QVERIFY(filefaults::writeFile(program.list(), site.list(list)));

    const Ended ended = program.run();
    QVERIFY2(ended.finished, ended.err.constData());
    QCOMPARE(ended.status, status);
    // One output line per search, and none when there are no searches.
    QCOMPARE(ended.out.count('\n'), list.size());
    // Without a list, Exit writes an empty one, and so does a run.
    if (list.isEmpty()) {
        QCOMPARE(filefaults::readAll(program.list()), QByteArray());
        QVERIFY2(ended.err.contains("no searches in"), ended.err.constData());
    }
}

void TestRunAll::aSearchThatStoppedWorkingIsToldAndFailsTheRunOnce_data()
{
    // Lamps's page holds no count, and failed before at these hours before now; the searches
    // beside it; the exit status of two runs, and whether they tell that Lamps stopped working.
    QTest::addColumn<QList<int>>("failedHoursAgo");
    QTest::addColumn<QList<Page>>("others");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("told");
    // Failing 48 and 30 hours ago, Lamps is told on the first run. The second run's status is 0,
    // because Lamps, already told, no longer fails it and the other search gives a count.
    QTest::newRow("failing for two days, beside a search that works")
        << QList<int>{48, 30} << QList<Page>{Page::Count17} << QList<int>{1, 0} << true;
    // With a refused search beside it, the second run still fails, because of that search.
    QTest::newRow("beside a search that fails anew")
        << QList<int>{48, 30} << QList<Page>{Page::Refused, Page::TooMany} << QList<int>{1, 1}
        << true;
    // Twenty hours of failing is too short to be told, so both runs fail on Lamps.
    QTest::newRow("failing for less than a day")
        << QList<int>{20} << QList<Page>{Page::Count17} << QList<int>{1, 1} << false;
    // The -24 entry records a count 24 hours ago (48 - 24), after the earlier failures, so Lamps
    // is not told.
    QTest::newRow("a count a day ago")
        << QList<int>{48, 30, -24} << QList<Page>{Page::Count17} << QList<int>{1, 1} << false;
}

void TestRunAll::aSearchThatStoppedWorkingIsToldAndFailsTheRunOnce()
{
    QFETCH(QList<int>, failedHoursAgo);
    QFETCH(QList<Page>, others);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, told);
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    // Lamps comes first, so its outcome is array element 0 and its line the first of each run.
    QList<Search> list{{"Lamps", Page::NoCount}};
    for (Page page : others)
        list.append({"Search " + QByteArray::number(list.size()), page});
    QVERIFY(filefaults::writeFile(program.list(), site.list(list)));
    const QString lamps = QString::fromUtf8(site.address(list.front()));
    {
        // Runs of earlier days; a negative hour is a count that many hours after the failures.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QDateTime at;
        // The store's clock returns at, which the loop sets before each record, so every outcome
        // is dated in the past. The block closes the store before the program runs.
        HistoryStore history(program.history(), [&] { return at; });
        for (int hours : failedHoursAgo) {
            // That many hours ago; for a negative entry, the first entry plus it. With 48 and -24
            // that is 24 hours ago.
            at = now.addSecs(-3600 * (hours < 0 ? failedHoursAgo.front() + hours : hours));
            FetchOutcome outcome{"Error", 200, "no count on the page"};
            if (hours < 0)
                outcome = {"5", 200, ""};
            QVERIFY(history.record(lamps, "Lamps", outcome));
        }
    }
    const QString line = "Lamps has stopped working";

    // The first run tells, in a closing line.
    const Ended first = program.run();
    QVERIFY2(first.finished, first.err.constData());
    QCOMPARE(first.status, statuses.at(0));
    const QStringList lines = QString::fromUtf8(first.out).split('\n', Qt::SkipEmptyParts);
    // One line per search, plus the closing line when Lamps is told.
    QCOMPARE(lines.size(), list.size() + (told ? 1 : 0));
    QCOMPARE(lines.last() == line, told);

    // The second says so again; its status leaves out what the first told.
    const Ended second = program.run({"--run-all", "--json"});
    QVERIFY2(second.finished, second.err.constData());
    QCOMPARE(second.status, statuses.at(1));
    const QJsonArray array = QJsonDocument::fromJson(second.out).array();
    QCOMPARE(array.size(), list.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        QCOMPARE(array.at(i).toObject().value("stopped_working"), QJsonValue(told && i == 0));
    // With --json, the notice goes to standard error instead of ending the output.
    QCOMPARE(second.err.contains(line.toUtf8()), told);

    // Mended: it works, and nothing is told.
    TestHttpServer::Reply reply;
    reply.body = pages::count("3");
    // Lamps's page now counts 3.
    site.server.serve("/none", reply);
    const Ended mended = program.run({"--run-all", "--json"});
    QVERIFY2(mended.finished, mended.err.constData());
    // Only a refused neighbour still fails the run.
    QCOMPARE(mended.status, others.contains(Page::Refused) ? 1 : 0);
    QCOMPARE(QJsonDocument::fromJson(mended.out).array().at(0).toObject().value("stopped_working"),
             QJsonValue(false));
    QCOMPARE(mended.err, QByteArray());
    // The stopped table is empty once Lamps works again.
    QCOMPARE(historyRows(program.history(), "SELECT address FROM stopped"), QStringList());
}

void TestRunAll::refusedWhileTheListIsHeld_data()
{
    QTest::addColumn<bool>("window");
    QTest::newRow("by a window") << true;
    QTest::newRow("by another run without a window") << false;
}

void TestRunAll::refusedWhileTheListIsHeld()
{
    QFETCH(bool, window);
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    const QByteArray list = site.list({{"Radios", Page::Count17}});
    QVERIFY(filefaults::writeFile(program.list(), list));

    QProcess holder;
    std::unique_ptr<singleinstance::ListLock> lock;
    qint64 pid = 0;
    if (window) {
        // The program's start-up with its window over the same program folder and user.
        QProcessEnvironment env = program.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        holder.setProcessEnvironment(env);
        holder.start(INSTANCE_CHILD, {program.folder()});
        QVERIFY(holder.waitForStarted(30000));
        const QDeadlineTimer deadline(60000);
        QByteArray said;
        // Reads until the helper prints "window\n", stops running, or a minute passes.
        while (!said.contains("window\n") && holder.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            holder.waitForReadyRead(100);
            said += holder.readAllStandardOutput();
        }
        QVERIFY2(said.contains("window\n"), holder.readAllStandardError().constData());
        pid = holder.processId();
    } else {
        // Set only around the lock's construction, so the lock is made against the portable copy's
        // state folder and the test's environment goes back to what it was.
        qputenv("XDG_STATE_HOME", program.dir.filePath("state").toLocal8Bit());
        lock = std::make_unique<singleinstance::ListLock>(program.list());
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(lock->tryLock(singleinstance::HolderKind::RunWithoutWindow),
                 singleinstance::ListLock::Claim::Taken);
        // The holder is this test process itself.
        pid = QCoreApplication::applicationPid();
    }

    const Ended ended = program.run({"--run-all", "--json"});
    QVERIFY2(ended.finished, ended.err.constData());
    // Refused with status 75, and with a message naming the holder's kind and its process id.
    QCOMPARE(ended.status, 75);
    const QString who = window ? "Tavrin's window (process %1, " : "tavrin --run-all (process %1, ";
    QVERIFY2(
        ended.err.contains(QStringLiteral("Tavrin: %1 is in use by ").arg(program.list()).toUtf8() +
                           who.arg(pid).toUtf8()),
        ended.err.constData());
    QCOMPARE(ended.out, QByteArray());
    // Nothing was fetched, and the list and its history are as they were.
    QCOMPARE(site.server.requests().size(), 0);
    QCOMPARE(filefaults::readAll(program.list()), list);
    // No history file is created.
    QVERIFY(!QFileInfo::exists(program.history()));

    if (window) {
        // The helper is killed so that it does not outlive the test.
        holder.kill();
        holder.waitForFinished(10000);
    }
}

void TestRunAll::runsWhereNoLockCanBeMade()
{
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(filefaults::writeFile(program.list(), site.list({{"Radios", Page::Count17}})));
    // A state folder that is a file: no lock can be made there.
    QVERIFY(filefaults::writeFile(program.dir.filePath("not-a-folder"), "x"));
    QProcessEnvironment env = program.environment();
    env.insert("XDG_STATE_HOME", program.dir.filePath("not-a-folder"));

    const Ended ended = program.run({"--run-all"}, env);
    QVERIFY2(ended.finished, ended.err.constData());
    // When no lock can be made, the run goes ahead with a warning and exits with 0.
    QCOMPARE(ended.status, 0);
    QVERIFY2(ended.err.contains("Tavrin: another Tavrin could open"), ended.err.constData());
    QCOMPARE(ended.out, QByteArray("Radios: 17 (0 new)\n"));
    // The result is saved all the same.
    QCOMPARE(searchlistfile::load(program.list())->at(0).result, QStringLiteral("17"));
}

void TestRunAll::listThatCantBeSaved()
{
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    const QByteArray list = site.list({{"Radios", Page::Count17}});
    QVERIFY(filefaults::writeFile(program.list(), list));
    filefaults::Undo file;
    filefaults::Undo folder;
    // Both the file and its folder are made unwritable; where that can't be done, the test is
    // skipped with the reason given.
    if (const char* why = filefaults::lockAgainstWrites(program.list(), file))
        QSKIP(why);
    if (const char* why = filefaults::lockAgainstWrites(program.folder(), folder))
        QSKIP(why);

    const Ended ended = program.run();
    QVERIFY2(ended.finished, ended.err.constData());
    // Exits with 74 and a message naming the list, yet the searches still ran and printed their
    // lines.
    QCOMPARE(ended.status, 74);
    QVERIFY2(ended.err.contains(QStringLiteral("Tavrin: the search list could not be saved to %1: ")
                                    .arg(program.list())
                                    .toUtf8()),
             ended.err.constData());
    // The searches ran all the same, and their history went where the list's folder allowed.
    QCOMPARE(ended.out, QByteArray("Radios: 17 (0 new)\n"));
    QCOMPARE(filefaults::readAll(program.list()), list);
    // The history went to the state folder, with one seen row, for Radios.
    QCOMPARE(historyRows(program.stateFolder() + "/history.sqlite", kSeen).size(), 1);
}

namespace {

// A history of an earlier version: many stretches and no chart table.
void writeEarlierHistory(const QString& path, const QString& address)
{
    {
        // The store is scoped, so it is closed before a raw connection drops its chart table.
        HistoryStore earlier(path);
        // All 20000 records go into one batch.
        HistoryStore::Batch batch(earlier);
        for (int i = 0; i < 20000; ++i)
            earlier.record(address, "Radios", {QString::number(i), 200, ""});
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "earlier");
    db.setDatabaseName(path);
    if (db.open())
        QSqlQuery(QStringLiteral("DROP TABLE chart"), db);
    db.close();
    // The handle is emptied before removeDatabase, so no live copy of the connection remains.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("earlier");
}

} // namespace

void TestRunAll::leavesAnEarlierHistoryUnsummed()
{
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    const Search radios{"Radios", Page::Count17};
    QVERIFY(filefaults::writeFile(program.list(), site.list({radios})));
    writeEarlierHistory(program.history(), QString::fromUtf8(site.address(radios)));
    const QString chartTable =
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'chart'");
    // Before the run there is no chart table.
    QCOMPARE(historyRows(program.history(), chartTable), QStringList());

    // The pass prints no chart, so it never waits for one: the run is written, the sums left to
    // the window.
    const Ended ended = program.run();
    QVERIFY2(ended.finished, ended.err.constData());
    QCOMPARE(ended.status, 0);
    QCOMPARE(ended.err, QByteArray());
    // The run leaves the chart table missing.
    QCOMPARE(historyRows(program.history(), chartTable), QStringList());
    // The latest outcome row is this run's 17, with runs 1.
    QCOMPARE(historyRows(program.history(),
                         "SELECT result, runs FROM outcomes ORDER BY id DESC LIMIT 1"),
             QStringList{"17|1"});
}

void TestRunAll::endsPolitelyOnASignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("ignored"); // ignored from the start; 0 for none
    QTest::newRow("SIGTERM") << SIGTERM << 0;
    QTest::newRow("SIGINT") << SIGINT << 0;
    QTest::newRow("SIGHUP") << SIGHUP << 0;
    // In this row SIGTERM is ignored from the child's start, and SIGINT does the ending.
    QTest::newRow("SIGTERM ignored from the start (nohup), SIGINT ends") << SIGINT << SIGTERM;
}

void TestRunAll::endsPolitelyOnASignal()
{
    // The fourth search's page never comes; the signal comes right after the third one's line.
    QFETCH(int, signal);
    QFETCH(int, ignored);
    Site site;
    QVERIFY(site.server.isListening());
    TestHttpServer::Reply silent;
    // Silent's fetch never gets an answer, so the run is sure to be under way when the signal
    // arrives.
    silent.neverAnswer = true;
    site.server.serve("/silent", silent);
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    const QList<Search> ran = {
        {"Radios", Page::Count17}, {"Clocks", Page::Count1234}, {"Lamps", Page::Count0}};
    // Five searches: the three that answer, then Silent, then After, which never gets its turn.
    QVERIFY(filefaults::writeFile(program.list(), site.list(ran) + "Silent\r\nNew\r\nNew\r\n" +
                                                      site.server.url("/silent") + "\r\n" +
                                                      site.list({{"After", Page::Count17}})));

    QProcess process;
    process.setProcessEnvironment(program.environment());
    // Set up as in Portable::run, plus the ignored signal, set before the program starts, as nohup
    // would set it.
    process.setChildProcessModifier([ignored] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (ignored != 0)
            ::signal(ignored, SIG_IGN);
    });
    process.start(program.folder() + "/tavrin", {"--run-all"});
    QVERIFY(process.waitForStarted(30000));
    QByteArray out;
    const QDeadlineTimer deadline(60000);
    // Reads until three lines have come, the program stops, or a minute passes.
    while (out.count('\n') < 3 && process.state() == QProcess::Running && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    QCOMPARE(out.count('\n'), 3);
    // The ignored signal is sent first and must not end the run; the signal that should end it
    // follows.
    if (ignored != 0)
        QCOMPARE(::kill(pid_t(process.processId()), ignored), 0);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();

    // Ended by the very signal, as a shell or a service manager should see it.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // For a crash exit, QProcess gives the signal number as the exit code.
    QCOMPARE(process.exitCode(), signal);
    QStringList lines;
    for (const Search& s : ran)
        lines << expected(s).line;
    QCOMPARE(QString::fromUtf8(out), lines.join('\n') + '\n');
    // sigabbrev_np gives the name without "SIG", such as "TERM" for SIGTERM. The 3 of 5 counts the
    // searches that finished.
    QVERIFY2(err.contains(QByteArray("Tavrin: stopped by SIG") + sigabbrev_np(signal) +
                          " after 3 of 5 searches"),
             err.constData());
    // The three results in the list, the others as they were; the three runs in the history.
    const auto rows = searchlistfile::load(program.list());
    QVERIFY(rows);
    QStringList results;
    for (const SavedSearch& row : *rows)
        results << row.name + "=" + row.result;
    QCOMPARE(results,
             (QStringList{"Radios=17", "Clocks=1,234", "Lamps=0", "Silent=New", "After=New"}));
    QCOMPARE(historyRows(program.history(), "SELECT name, result FROM outcomes ORDER BY id"),
             (QStringList{"Radios|17", "Clocks|1,234", "Lamps|0"}));
}

void TestRunAll::siteThatAsksToWait()
{
    // The first answer of a server is a 503 with a Retry-After, its page counting 77: that count
    // is the asking search's alone. The server's other search is held without being answered; a
    // server on another port of the same host is not.
    TestHttpServer asking;
    TestHttpServer otherPort;
    QVERIFY(asking.isListening() && otherPort.isListening());
    // The first answer of asking is a 503 asking for a 120-second wait, with a page that has a
    // count on it.
    TestHttpServer::Reply wait;
    wait.status = 503;
    wait.headers = {"Retry-After: 120"};
    wait.body = pages::count("77");
    asking.serve("/asks", wait);
    TestHttpServer::Reply silent;
    silent.neverAnswer = true;
    // A fetch of Held would get no answer.
    asking.serve("/held", silent);
    TestHttpServer::Reply nine;
    nine.body = pages::count("9");
    otherPort.serve("/other", nine);
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    // Every search asks for an alert.
    QVERIFY(filefaults::writeFile(program.list(), "Asks\r\nNew\r\nNew\r\n" + asking.url("/asks") +
                                                      " \r\nHeld\r\nNew\r\nNew\r\n" +
                                                      asking.url("/held") +
                                                      " \r\nOther port\r\nNew\r\nNew\r\n" +
                                                      otherPort.url("/other") + " \r\n"));

    const Ended ended = program.run({"--run-all", "--json"});
    QVERIFY2(ended.finished, ended.err.constData());
    QCOMPARE(ended.status, 1);
    const QJsonArray array = QJsonDocument::fromJson(ended.out).array();
    QCOMPARE(array.size(), 3);
    const QString reason = array.at(0).toObject().value("reason").toString();
    // The reason names the wait; the time in it is not compared.
    QVERIFY2(reason.startsWith("HTTP 503 Service Unavailable, the site asked to wait until "),
             qPrintable(reason));
    // Asks keeps its 77 with status 503. Held gets Error with the same status and reason. Other
    // port counts 9.
    const QList<std::tuple<QString, int, QString>> expected = {
        {"77", 503, reason}, {"Error", 503, reason}, {"9", 200, ""}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject o = array.at(i).toObject();
        QCOMPARE(o.value("result").toString(), std::get<0>(expected.at(i)));
        QCOMPARE(o.value("http_status").toInt(-1), std::get<1>(expected.at(i)));
        QCOMPARE(o.value("reason").toString(), std::get<2>(expected.at(i)));
    }
    // The held search has no count in its history, and so no seen count either.
    QCOMPARE(historyRows(program.history(), "SELECT name, result FROM outcomes ORDER BY id"),
             (QStringList{"Asks|77", "Held|Error", "Other port|9"}));
    // 77 and 9 become seen counts; Held has none.
    QCOMPARE(historyRows(program.history(), "SELECT count FROM seen ORDER BY count"),
             (QStringList{"9", "77"}));
    // The server on the other port was asked exactly once.
    QCOMPARE(otherPort.requests().size(), 1);
}

void TestRunAll::siteCheckHoldsTheNextRuns()
{
    // The server sends its searches on to its check for people; another server counts.
    TestHttpServer checking;
    TestHttpServer other;
    QVERIFY(checking.isListening() && other.isListening());
    TestHttpServer::Reply sentOn;
    sentOn.status = 302;
    // Both searches are redirected to the check page, which serves filler with no count.
    sentOn.headers = {"Location: " + checking.url("/splashui/challenge?ap=1")};
    checking.serve("/radio", sentOn);
    checking.serve("/lamp", sentOn);
    TestHttpServer::Reply check;
    check.body = pages::filler(2000);
    checking.serve("/splashui/challenge?ap=1", check);
    TestHttpServer::Reply nine;
    nine.body = pages::count("9");
    other.serve("/other", nine);
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(filefaults::writeFile(
        program.list(), "Radio\r\nNew\r\nNew\r\n" + checking.url("/radio") +
                            "\r\nLamp\r\nNew\r\nNew\r\n" + checking.url("/lamp") +
                            "\r\nOther\r\nNew\r\nNew\r\n" + other.url("/other") + "\r\n"));
    // The reason text the program gives for a check page.
    const QString reason = PersonCheckReason;
    // The second run, minutes later from a timer, asks the checking server nothing. In the first,
    // Lamp's page may have been asked for ahead, before Radio's answer ended at the check.
    qsizetype asked = 0;
    for (int run = 0; run < 2; ++run) {
        const Ended ended = program.run({"--run-all", "--json"});
        QVERIFY2(ended.finished, ended.err.constData());
        QCOMPARE(ended.status, 1);
        const QJsonArray array = QJsonDocument::fromJson(ended.out).array();
        QCOMPARE(array.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject o = array.at(i).toObject();
            QCOMPARE(o.value("result").toString(), "Error");
            QCOMPARE(o.value("http_status").toInt(-1), 200);
            QCOMPARE(o.value("reason").toString(), reason);
        }
        QCOMPARE(array.at(2).toObject().value("result").toString(), "9");
        if (run == 0) {
            asked = checking.requests().size();
            // Radio and its redirect make 2 requests; Lamp, if fetched ahead, adds its own request
            // and redirect for 4.
            QVERIFY2(asked >= 2 && asked <= 4, qPrintable(QString::number(asked)));
        }
        // The second run adds no request to checking.
        QCOMPARE(checking.requests().size(), asked);
        // other is asked once per run.
        QCOMPARE(other.requests().size(), run + 1);
    }
    const Ended lines = program.run();
    // The line form carries the same reason.
    QVERIFY2(lines.out.contains("Radio: Error, " + reason.toUtf8()), lines.out.constData());
}

void TestRunAll::controlCharactersAreShown()
{
    // A name and a count text with escape sequences that clear the screen and set the title.
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply page;
    // The count text carries an ESC, so the result holds it too.
    page.body = pages::count("\x1b[2J5");
    server.serve("/esc", page);
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    // ESC, BEL and DEL within the name.
    const QByteArray name = "Radios\x1b]0;owned\x07\x7f";
    QVERIFY(filefaults::writeFile(program.list(),
                                  name + "\r\nNew\r\nNew\r\n" + server.url("/esc") + "\r\n"));

    const Ended lines = program.run();
    QVERIFY2(lines.finished, lines.err.constData());
    // Each control character is printed as a \x escape with two hex digits, so none of them
    // reaches the terminal raw.
    QCOMPARE(lines.out, QByteArray("Radios\\x1b]0;owned\\x07\\x7f: \\x1b[2J5 (0 new)\n"));
    // JSON has escapes of its own; the texts are whole.
    const Ended json = program.run({"--run-all", "--json"});
    QVERIFY2(json.finished, json.err.constData());
    // No raw ESC appears in the JSON output, yet the parsed texts equal the originals.
    QVERIFY2(!json.out.contains('\x1b'), json.out.constData());
    const QJsonObject o = QJsonDocument::fromJson(json.out).array().at(0).toObject();
    QCOMPARE(o.value("name").toString(), QString::fromLatin1(name));
    QCOMPARE(o.value("result").toString(), "\x1b[2J5");
    // The list keeps them as they were.
    QCOMPARE(searchlistfile::load(program.list())->at(0).name, QString::fromLatin1(name));
}

void TestRunAll::saysOnceThatTheHistoryWasSetAside()
{
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    const QList<Search> searches{{"Radios", Page::Count17}, {"Clocks", Page::Count1234}};
    QVERIFY(filefaults::writeFile(program.list(), site.list(searches)));
    {
        HistoryStore earlier(program.history());
        // A history written by the program's own store, holding one old outcome.
        QVERIFY(earlier.record("http://h/old", "Old", {"5", 200, ""}));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "hand-made");
        db.setDatabaseName(program.history());
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The seen table is rebuilt without its at column, so the file no longer matches the
        // program's tables.
        QVERIFY(q.exec("DROP TABLE seen"));
        QVERIFY(q.exec("CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC)"));
    }
    // Called after the block, when no handle remains.
    QSqlDatabase::removeDatabase("hand-made");

    const Ended ended = program.run();
    QVERIFY2(ended.finished, ended.err.constData());
    QCOMPARE(ended.status, 0);
    // The old file is kept beside the new one under a history.sqlite.foreign-* name.
    const QStringList aside =
        QDir(program.folder()).entryList({"history.sqlite.foreign-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // A single message on standard error names the old path and the copy it was kept as.
    QCOMPARE(QString::fromUtf8(ended.err),
             QStringLiteral("Run history %1 holds the table seen without the column at, which is "
                            "none of Tavrin's; it is kept as %2 and a new one is started\n")
                 .arg(QDir::toNativeSeparators(program.history()), aside.first()));
    // The new history holds both runs.
    QCOMPARE(historyRows(program.history(), "SELECT result FROM outcomes ORDER BY id"),
             (QStringList{"17", "1,234"}));
}

void TestRunAll::historyHeldByAnotherProgram()
{
    // Another program holds the history for the whole run: the list is saved, the runs are not
    // written, and the status says so.
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(filefaults::writeFile(
        program.list(), site.list({{"Radios", Page::Count17}, {"Clocks", Page::Count1234}})));
    // A first run writes two outcomes.
    const Ended first = program.run();
    QCOMPARE(first.status, 0);

    const QString connection = QStringLiteral("runall-other-program");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(program.history());
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Every lock there is, readers kept out too, until this connection closes.
        for (const char* statement : {"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE", "COMMIT"})
            QVERIFY2(q.exec(QString::fromLatin1(statement)), statement);

        const Ended ended = program.run();
        QVERIFY2(ended.finished, ended.err.constData());
        // Exits with 74 and reports both runs unwritten, while the output and the list are still
        // complete.
        QCOMPARE(ended.status, 74);
        QVERIFY2(ended.err.contains("2 runs were not written"), ended.err.constData());
        QCOMPARE(ended.out, QByteArray("Radios: 17 (0 new)\nClocks: 1,234 (0 new)\n"));
        const auto rows = searchlistfile::load(program.list());
        QVERIFY(rows);
        QCOMPARE(rows->at(1).result, "1,234");
    }
    // Called after the block has ended the other program's handle.
    QSqlDatabase::removeDatabase(connection);
    // Only the first run's.
    QCOMPARE(historyRows(program.history(), "SELECT runs FROM outcomes ORDER BY id"),
             (QStringList{"1", "1"}));
}

void TestRunAll::pausedSearchesAreLeftOut_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("a line per search") << false;
    QTest::newRow("--json") << true;
}

// Paused in the window, a search is passed over by the run: not fetched, keeping its result and
// time, and its failing page fails nothing.
void TestRunAll::pausedSearchesAreLeftOut()
{
    QFETCH(bool, json);
    Site site;
    QVERIFY(site.server.isListening());
    Portable program;
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    const QList<Search> searches = {{"Radios", Page::Count17}, {"Lamps", Page::NoCount}};
    QVERIFY(filefaults::writeFile(program.list(), site.list(searches)));
    {
        FakeDesktopServices services;
        services.identity.directory = program.folder();
        CurlHttpClient client;
        // The window pauses Lamps, row 1, and closes, leaving the pause where the later run finds
        // it.
        frmMain window(services, client);
        window.list()->setCurrentIndex(window.model()->index(1, 0));
        window.PauseSelected();
        QVERIFY(window.close());
    }
    // The list as the window left it.
    const QByteArray listBefore = filefaults::readAll(program.list());

    const Ended ended =
        program.run(json ? QStringList{"--run-all", "--json"} : QStringList{"--run-all"});
    QVERIFY2(ended.finished, ended.err.constData());
    // Lamps's page has no count, but because Lamps is paused it fails nothing, so the status is 0.
    QCOMPARE(ended.status, 0);
    // No request asks for /none, Lamps's page.
    for (const TestHttpServer::Request& request : site.server.requests())
        QVERIFY2(!request.line.contains("/none"), request.line.constData());
    if (json) {
        const QJsonArray array = QJsonDocument::fromJson(ended.out).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject ran = array.at(0).toObject();
        QCOMPARE(ran.value("result").toString(), "17");
        // Only a paused search carries a paused field.
        QVERIFY(!ran.contains("paused"));
        const QJsonObject paused = array.at(1).toObject();
        QCOMPARE(paused.value("name").toString(), "Lamps");
        QCOMPARE(paused.value("address").toString(), QString::fromUtf8(site.address(searches[1])));
        QCOMPARE(paused.value("result").toString(), "New");
        QCOMPARE(paused.value("paused").toBool(false), true);
        QCOMPARE(paused.value("new").toDouble(-1), 0.0);
        // No last run and no status, because it was not fetched.
        QVERIFY(paused.value("last_run").isNull());
        QVERIFY(paused.value("http_status").isNull());
    } else {
        // A paused search prints "paused" where a result would go.
        QCOMPARE(ended.out, QByteArray("Radios: 17 (0 new)\nLamps: paused (0 new)\n"));
    }
    // Its rows in the list as they were.
    const QByteArray listAfter = filefaults::readAll(program.list());
    // From Lamps's name onward, the list is unchanged.
    QVERIFY2(listAfter.endsWith(listBefore.mid(listBefore.indexOf("Lamps\r\n"))),
             listAfter.constData());
    // One outcome only, for Radios.
    QCOMPARE(historyRows(program.history(), kOutcomes).size(), 1);
}

QTEST_MAIN(TestRunAll)

#include "tst_runall.moc"
