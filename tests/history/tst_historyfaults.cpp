#include "app/frmmain.h"
#include "app/historywindow.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "tests/history/otherprogram.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/filefaults.h"
#include "tests/support/scriptedhttpclient.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

using namespace filefaults;

const QByteArray kList = "Coins\r\nNew\r\nNew\r\nhttp://h/a\r\n"
                         "Stamps\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://h/b \r\n";

enum class Fault {
    ReadOnlyFolder,
    ReadOnlyFolderWithHistory,
    ReadOnlyFileSystem,
    FullFileSystem,
    NotADatabase,
    DamagedDatabase,
    DeletedWhileRunning,
    // Another program holds a write lock on the file for the first pass after the start.
    LockedForAPass,
    // Another program has added a trigger or a view to the file.
    Trigger,
    View,
    // A later version's seen table, with a column more.
    SeenOfALaterVersion,
    // A seen table made by hand without a column that the program uses.
    SeenWithoutItsColumn,
    // A seen table with a column the program gives no value: its rows are refused.
    SeenRefusingRows,
};

QByteArray page(const QByteArray& count)
{
    return "<html><script>var searchResultTotal = \"" + count + "\";</script></html>";
}

// A history of a few runs, written and closed, as an earlier session of the program leaves it.
void writeHistory(const QString& path)
{
    HistoryStore store(path);
    for (int i = 0; i < 3; ++i)
        store.record(QStringLiteral("http://h/old%1").arg(i), "Old", {"1", 200, ""});
}

// Makes the fault that is there before the program starts, after writing the list when there is
// one; a reason when the fault can't be made here.
const char* prepare(Fault fault, const QString& folder, const QByteArray& list, Undo& unmount,
                    Undo& release)
{
    const QString history = folder + "/history.sqlite";
    if (fault == Fault::ReadOnlyFileSystem || fault == Fault::FullFileSystem) {
        if (const char* why = mountSmallTmpfs(folder, "size=128k", unmount))
            return why;
    }
    if (!list.isEmpty() && !writeFile(folder + "/search.txt", list))
        return "The list can't be written";
    switch (fault) {
    case Fault::ReadOnlyFolderWithHistory:
        writeHistory(history);
        [[fallthrough]];
    case Fault::ReadOnlyFolder:
        if (!setImmutable(folder, true))
            return "The immutable attribute can't be set here (file system or capability)";
        release.step = [folder] { setImmutable(folder, false); };
        break;
    case Fault::ReadOnlyFileSystem:
        if (!remountReadOnly(folder, "size=128k"))
            return "The file system can't be made read-only here";
        break;
    case Fault::NotADatabase:
        writeFile(history, QByteArray("this is no database\n").repeated(300));
        break;
    case Fault::DamagedDatabase:
        // The header stays; the schema and the rows after it are noise.
        writeHistory(history);
        writeFile(history, QByteArray(2 * 4096, '\x5a'), 100);
        break;
    case Fault::Trigger:
    case Fault::View: {
        writeHistory(history);
        OtherProgram other(history);
        other.run({fault == Fault::View
                       ? "CREATE VIEW counts AS SELECT result FROM outcomes"
                       : "CREATE TRIGGER endless AFTER INSERT ON outcomes BEGIN SELECT count(*) "
                         "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                         "SELECT i FROM n); END"});
        break;
    }
    case Fault::SeenOfALaterVersion:
    case Fault::SeenWithoutItsColumn:
    case Fault::SeenRefusingRows: {
        writeHistory(history);
        OtherProgram other(history);
        other.run(fault == Fault::SeenOfALaterVersion
                      ? QStringList{"ALTER TABLE seen ADD COLUMN source TEXT"}
                  : fault == Fault::SeenWithoutItsColumn
                      ? QStringList{"DROP TABLE seen",
                                    "CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC)"}
                      : QStringList{"DROP TABLE seen",
                                    "CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC "
                                    "NOT NULL, at TEXT NOT NULL, source TEXT NOT NULL)"});
        break;
    }
    case Fault::FullFileSystem:
    case Fault::DeletedWhileRunning:
    case Fault::LockedForAPass:
        break;
    }
    return nullptr;
}

// The program's folder in a folder of the test's, with what undoes its fault, last first.
struct FaultyFolder {
    QTemporaryDir dir;
    const QString folder = dir.filePath("program");
    Undo unmount;
    Undo release;

    bool made() const { return dir.isValid() && QDir().mkpath(folder); }
    const char* makeFault(Fault fault, const QByteArray& list)
    {
        return prepare(fault, folder, list, unmount, release);
    }
};

// The fault that strikes after the program's first pass; a lock comes back as the program
// holding it.
std::unique_ptr<OtherProgram> strike(Fault fault, const QString& folder)
{
    const QString history = folder + "/history.sqlite";
    switch (fault) {
    case Fault::FullFileSystem:
        fillUp(folder);
        break;
    case Fault::DeletedWhileRunning:
        QFile::remove(history);
        break;
    case Fault::LockedForAPass: {
        auto other = std::make_unique<OtherProgram>(history);
        other->holdWriteLock();
        return other;
    }
    default:
        break;
    }
    return {};
}

// Whether the fault leaves a history to write in, the old one or a new one.
bool historyGoesOn(Fault fault)
{
    switch (fault) {
    case Fault::NotADatabase:
    case Fault::DamagedDatabase:
    case Fault::DeletedWhileRunning:
    case Fault::LockedForAPass:
    case Fault::Trigger:
    case Fault::View:
    case Fault::SeenOfALaterVersion:
    case Fault::SeenWithoutItsColumn:
        return true;
    default:
        return false;
    }
}

QString asideKind(Fault fault)
{
    switch (fault) {
    case Fault::NotADatabase:
    case Fault::DamagedDatabase:
        return "corrupt";
    case Fault::Trigger:
    case Fault::View:
    case Fault::SeenWithoutItsColumn:
        return "foreign";
    default:
        return {};
    }
}

QStringList s_historyLines;
QtMessageHandler s_previousHandler = nullptr;

void captureHistoryLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("Run history")))
        s_historyLines << text;
    s_previousHandler(type, context, text);
}

QStringList results(const frmMain& w)
{
    QStringList r;
    for (const SavedSearch& row : w.model()->rows())
        r << row.name + "=" + row.result;
    return r;
}

QStringList stretchesOf(HistoryStore& store, const QString& address)
{
    QStringList r;
    for (const Stretch& s : store.stretches(address))
        r << s.outcome.result + "x" + QString::number(s.runs);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestHistoryFaults : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        takeOwnMounts();
    }

private slots:
    void init()
    {
        s_historyLines.clear();
        s_previousHandler = qInstallMessageHandler(captureHistoryLines);
    }
    void cleanup() { qInstallMessageHandler(s_previousHandler); }
    void runsGoOnWhateverBecomesOfTheHistory_data() { faults_data(); }
    void runsGoOnWhateverBecomesOfTheHistory();
    void seenCountsGoOnWhateverBecomesOfTheHistory_data() { faults_data(); }
    void seenCountsGoOnWhateverBecomesOfTheHistory();
    void aHistoryNotWrittenIsSaidInTheWindow_data();
    void aHistoryNotWrittenIsSaidInTheWindow();

private:
    void faults_data();
    void checkLogAndAside(Fault fault, const QString& logged, const QString& folder);
};

void TestHistoryFaults::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("read-only folder") << Fault::ReadOnlyFolder << "can't be opened";
    QTest::newRow("read-only folder with a history")
        << Fault::ReadOnlyFolderWithHistory << "can't be opened";
    QTest::newRow("read-only file system") << Fault::ReadOnlyFileSystem << "can't be opened";
    QTest::newRow("file system full after the first pass")
        << Fault::FullFileSystem << "can't be written";
    QTest::newRow("not a database") << Fault::NotADatabase << "is damaged";
    QTest::newRow("damaged database") << Fault::DamagedDatabase << "is damaged";
    QTest::newRow("deleted after the first pass") << Fault::DeletedWhileRunning << "has gone";
    QTest::newRow("locked by another program for a pass")
        << Fault::LockedForAPass << "in use by another program";
    QTest::newRow("a trigger of another's") << Fault::Trigger << "none of Tavrin's";
    QTest::newRow("a view of another's") << Fault::View << "none of Tavrin's";
    QTest::newRow("a later version's seen table") << Fault::SeenOfALaterVersion << "";
    QTest::newRow("a seen table without a column it uses")
        << Fault::SeenWithoutItsColumn << "none of Tavrin's";
    QTest::newRow("a seen table that refuses its rows")
        << Fault::SeenRefusingRows << "can't be written";
}

void TestHistoryFaults::checkLogAndAside(Fault fault, const QString& logged, const QString& folder)
{
    const QString history = folder + "/history.sqlite";
    const QStringList aside = QDir(folder).entryList({"history.sqlite.*-*"}, QDir::Files);
    // Nothing was wrong: nothing to say, nothing set aside.
    if (logged.isEmpty()) {
        QCOMPARE(s_historyLines, QStringList());
        QCOMPARE(aside, QStringList());
        return;
    }
    // One line went to the log, naming the file.
    QCOMPARE(s_historyLines.size(), 1);
    QVERIFY2(s_historyLines.first().contains(logged), qPrintable(s_historyLines.first()));
    QVERIFY2(s_historyLines.first().contains(QDir::toNativeSeparators(history)),
             qPrintable(s_historyLines.first()));

    const QString kind = asideKind(fault);
    if (!kind.isEmpty()) {
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression("^history\\.sqlite\\." + kind + "-\\d{8}-\\d{6}$")
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
    } else {
        QCOMPARE(aside, QStringList());
    }
}

void TestHistoryFaults::runsGoOnWhateverBecomesOfTheHistory()
{
    QFETCH(Fault, fault);
    QFETCH(QString, logged);
    FaultyFolder faulty;
    QVERIFY(faulty.made());
    if (const char* why = faulty.makeFault(fault, kList))
        QSKIP(why);
    const QString& folder = faulty.folder;
    const QString list = folder + "/search.txt";
    const QString history = folder + "/history.sqlite";

    FakeDesktopServices services;
    services.identity.directory = folder;
    ScriptedHttpClient client;
    client.pages["http://h/a"] = page("3");
    client.pages["http://h/b"] = page("5");
    {
        // The history where the faults are, beside the list, wherever a start would put it.
        frmMain w(services, client, ListPlace{list, history});
        w.ExecuteAll();
        QCOMPARE(results(w), (QStringList{"Coins=3", "Stamps=5"}));
        std::unique_ptr<OtherProgram> holder = strike(fault, folder);
        client.pages["http://h/a"] = page("4");
        for (int pass = 0; pass < 2; ++pass) {
            // The lock goes after one pass.
            if (pass == 1)
                holder.reset();
            services.timeText = QStringLiteral("pass %1").arg(pass);
            w.ExecuteAll();
            // The rows take their outcomes as always.
            QCOMPARE(results(w), (QStringList{"Coins=4", "Stamps=5"}));
            QCOMPARE(w.model()->row(0).lastRun, services.timeText);
        }
        w.list()->setCurrentIndex(w.model()->index(1, 0));
        w.ExecuteSelected();
        QCOMPARE(w.model()->row(1).result, QStringLiteral("5"));

        // Where the history could go on, it holds what came after the fault: all of it where
        // the old one went on or a new one was started at once.
        if (historyGoesOn(fault)) {
            if (fault == Fault::DeletedWhileRunning) {
                QCOMPARE(stretchesOf(w.history(), "http://h/a"), (QStringList{"4x2"}));
            } else {
                QCOMPARE(stretchesOf(w.history(), "http://h/a"), (QStringList{"4x2", "3x1"}));
                QCOMPARE(stretchesOf(w.history(), "http://h/b "), (QStringList{"5x4"}));
            }
        }
    }

    // Nothing asked the user anything.
    QCOMPARE(services.messages, QStringList());
    checkLogAndAside(fault, logged, folder);
    // Runs never write the list file, and the history's troubles don't either.
    QCOMPARE(readAll(list), kList);
}

void TestHistoryFaults::seenCountsGoOnWhateverBecomesOfTheHistory()
{
    QFETCH(Fault, fault);
    QFETCH(QString, logged);
    FaultyFolder faulty;
    QVERIFY(faulty.made());
    if (const char* why = faulty.makeFault(fault, {}))
        QSKIP(why);
    const QString& folder = faulty.folder;
    const QString address = "http://h/a";
    QDateTime now(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC);
    HistoryStore store(folder + "/history.sqlite", [&] { return now; });
    const auto run = [&](const char* count) {
        store.record(address, "Coins", {count, 200, ""});
        now = now.addSecs(60);
    };

    // The first count is the seen count.
    run("3");
    std::unique_ptr<OtherProgram> holder = strike(fault, folder);
    run("4");
    store.setSeen("http://h/b", 9);
    const std::optional<history::NewSince> fresh = store.newSince(address);
    holder.reset();
    run("5");
    store.markSeen("http://h/b");
    const std::optional<history::NewSince> later = store.newSince(address);

    switch (fault) {
    case Fault::NotADatabase:
    case Fault::DamagedDatabase:
    case Fault::Trigger:
    case Fault::View:
    case Fault::SeenOfALaterVersion:
    case Fault::SeenWithoutItsColumn:
    case Fault::LockedForAPass:
        // A history that went on, or a new one from the first run: seen at 3, 4 is new by 1 (or,
        // locked, not yet written), 5 by 2.
        QCOMPARE(fresh ? fresh->count : 0, fault == Fault::LockedForAPass ? 0.0 : 1.0);
        QVERIFY(later);
        QCOMPARE(later->count, 2.0);
        QCOMPARE(later->seen.at, QDateTime(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC));
        QCOMPARE(store.seen("http://h/b")->count, 9.0);
        break;
    case Fault::DeletedWhileRunning:
        // The new history's first count is 4.
        QCOMPARE(fresh, std::nullopt);
        QCOMPARE(later->count, 1.0);
        break;
    default:
        QCOMPARE(later, std::nullopt);
        break;
    }
    checkLogAndAside(fault, logged, folder);
}

void TestHistoryFaults::aHistoryNotWrittenIsSaidInTheWindow_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only folder") << Fault::ReadOnlyFolder << "can't be opened: ";
    QTest::newRow("file system full after the first pass")
        << Fault::FullFileSystem << "can't be written: ";
    QTest::newRow("a seen table that refuses its rows")
        << Fault::SeenRefusingRows << "can't be written: NOT NULL constraint failed: seen.source";
    QTest::newRow("locked by another program for a pass")
        << Fault::LockedForAPass << "is in use by another program; runs are kept until it is free";
}

void TestHistoryFaults::aHistoryNotWrittenIsSaidInTheWindow()
{
    QFETCH(Fault, fault);
    QFETCH(QString, why);
    FaultyFolder faulty;
    QVERIFY(faulty.made());
    if (const char* reason = faulty.makeFault(fault, kList))
        QSKIP(reason);
    const QString& folder = faulty.folder;
    const QString history = folder + "/history.sqlite";
    FakeDesktopServices services;
    services.identity.directory = folder;
    ScriptedHttpClient client;
    client.pages["http://h/a"] = page("3");
    client.pages["http://h/b"] = page("5");
    frmMain w(services, client, ListPlace{folder + "/search.txt", history});
    const auto toolTip = [&] { return w.model()->index(0, 0).data(Qt::ToolTipRole).toString(); };
    w.ExecuteAll();
    std::unique_ptr<OtherProgram> holder = strike(fault, folder);
    client.pages["http://h/a"] = page("4");
    w.ExecuteAll();

    // The row's tooltip ends with it, and a History window says it above its chart.
    const QString notice = w.history().notice();
    QVERIFY2(notice.contains(QDir::toNativeSeparators(history) + ' ' + why), qPrintable(notice));
    QVERIFY2(notice.startsWith("The history is not being written"), qPrintable(notice));
    QVERIFY2(toolTip().endsWith('\n' + notice) || toolTip() == notice, qPrintable(toolTip()));
    w.list()->setCurrentIndex(w.model()->index(0, 0));
    w.ShowHistory();
    HistoryWindow* h = w.historyWindow("http://h/a");
    QVERIFY(h);
    auto* said = h->findChild<QLabel*>("lNotice");
    QVERIFY(said);
    QCOMPARE(said->text(), notice);
    QVERIFY(said->isVisible());
    // Nothing asked the user anything.
    QCOMPARE(services.messages, QStringList());

    if (fault != Fault::LockedForAPass)
        return;
    // Once the runs are written, it is no longer said.
    holder.reset();
    w.ExecuteAll();
    QCOMPARE(w.history().notice(), QString());
    QVERIFY(!toolTip().contains("not being written"));
    QVERIFY(!said->isVisible());
}

QTEST_MAIN(TestHistoryFaults)

#include "tst_historyfaults.moc"
