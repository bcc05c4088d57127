// The file under the stores: one connection, batches, the writes kept while another program holds
// it, what is set aside as none of Tavrin's (triggers, views, tables of its names that it can't
// use) and what the windows are told of it.
#include "history/historystore.h"
#include "tests/history/otherprogram.h"
#include "tests/history/storefixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace storefixture;

namespace {

// Files named like "history.sqlite.foreign-*" in the test folder are the ones set aside as
// foreign.
QStringList setAside(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList({"history.sqlite.foreign-*"}, QDir::Files);
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT

private slots:
    // Keeps QStandardPaths away from the real user's folders during the test.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void aBatchIsCommittedAtItsEnd();
    void aLongBatchIsCommittedOnTheWay();
    void readingNeverCreatesTheFile();
    void storesOnOneFileKeepTheirOwnConnections();
    void aStoreSwitchedOffRecordsNothing();
    void aWriteLockKeepsRunsForTheNextWrite_data();
    void aWriteLockKeepsRunsForTheNextWrite();
    void aFileNoneMayReadAnswersWithoutHistory();
    void triggersAndViewsAreForeign_data();
    void triggersAndViewsAreForeign();
    void aTriggerAddedLaterIsFoundBeforeTheNextWrite();
    void tablesAreJudgedByTheColumnsTheProgramUses_data();
    void tablesAreJudgedByTheColumnsTheProgramUses();
    void aTableChangedWhileOpenIsJudgedBeforeTheNextWrite();
    void whatKeepsRunsOutIsNoticedUntilItHasGone();
    void aFileSetAsideIsNoticed();
    void aMovedAddressTakesItsWholeHistory();
};

void TestHistoryStore::aBatchIsCommittedAtItsEnd()
{
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    s.run("http://h/a", "A", "1");
    // committedRows reads the file directly, so it sees only committed rows.
    QCOMPARE(committedRows(path), 1);
    {
        // Batches nest; the inner batch ending commits nothing, and only the end of the outer one
        // does.
        HistoryStore::Batch outer(s.store);
        {
            HistoryStore::Batch inner(s.store);
            s.run("http://h/b", "B", "2");
        }
        s.run("http://h/c", "C", "3");
        // Uncommitted, yet the store itself sees its own runs.
        QCOMPARE(committedRows(path), 1);
        // The store reads through its own connection, so it sees runs not yet committed.
        QCOMPARE(s.store.stretches("http://h/c").size(), 1);
    }
    // All three runs are committed together when the outer batch ends.
    QCOMPARE(committedRows(path), 3);
}

void TestHistoryStore::aLongBatchIsCommittedOnTheWay()
{
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    // With an interval of 0, the open batch is committed on the next pass of the event loop, not
    // when the run is recorded.
    s.store.setCommitInterval(0);
    HistoryStore::Batch batch(s.store);
    s.run("http://h/a", "A", "1");
    // Still uncommitted right after the run, because the event loop has not run yet.
    QCOMPARE(committedRows(path), 0);
    // The commit comes from the event loop, as it does while a slow fetch pumps events.
    QTRY_COMPARE(committedRows(path), 1);
    s.run("http://h/b", "B", "1");
    // The batch stays open after the commit, and the next run is committed the same way.
    QTRY_COMPARE(committedRows(path), 2);
}

void TestHistoryStore::readingNeverCreatesTheFile()
{
    Store s;
    QVERIFY(s.store.stretches("http://h/a").isEmpty());
    // A read of a file that does not exist must not create it.
    QVERIFY(!QFileInfo::exists(s.store.path()));
}

void TestHistoryStore::storesOnOneFileKeepTheirOwnConnections()
{
    Store s;
    s.run("http://h/a", "A", "1");
    {
        // A second store on the same path and clock; recording the same result grows the shared
        // stretch to 2 runs.
        HistoryStore second(s.store.path(), [&] { return s.now; });
        QVERIFY(second.record("http://h/a", "A", outcome("1")));
        QCOMPARE(second.stretches("http://h/a").first().runs, 2);
    }
    // The second store's end closed its own connection only.
    QVERIFY(s.run("http://h/a", "A", "1"));
    QCOMPARE(s.store.stretches("http://h/a").first().runs, 3);
}

void TestHistoryStore::aStoreSwitchedOffRecordsNothing()
{
    Store s;
    s.run("http://h/a", "A", "1");
    // While disabled, run returns false and stretches shows nothing, yet the earlier run stays in
    // the file and appears again once enabled.
    s.store.setEnabled(false);
    QVERIFY(!s.run("http://h/a", "A", "1"));
    QVERIFY(s.store.stretches("http://h/a").isEmpty());
    s.store.setEnabled(true);
    QCOMPARE(s.store.stretches("http://h/a").first().runs, 1);
}

void TestHistoryStore::aWriteLockKeepsRunsForTheNextWrite_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("single runs") << false;
    // The same checks with the runs inside a batch.
    QTest::newRow("runs of an Execute All") << true;
}

void TestHistoryStore::aWriteLockKeepsRunsForTheNextWrite()
{
    QFETCH(bool, batch);
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    QVERIFY(s.run("http://h/a", "A", "1"));
    OtherProgram other(path);
    QVERIFY(other.holdWriteLock());
    {
        std::optional<HistoryStore::Batch> pass;
        // The batch, when there is one, ends at the block's close, before the lock is released.
        if (batch)
            pass.emplace(s.store);
        // Kept, not written; the store does not wait for the lock to go.
        QVERIFY(!s.run("http://h/a", "A", "1"));
        QVERIFY(!s.run("http://h/a", "A", "2"));
        QVERIFY(!s.store.setSeen("http://h/a", 2));
        // Two runs and one seen count are waiting.
        QCOMPARE(s.store.waiting(), 3);
        // Reading goes on beside another's writer: the history as it was, and the seen count that
        // waits.
        QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"1||×1"});
        // seen returns the count that is waiting, not the one on file.
        QCOMPARE(s.store.seen("http://h/a")->count, 2.0);
    }
    QVERIFY(other.release());
    // Releasing the lock writes nothing by itself; kept writes wait for the next write.
    QCOMPARE(committedRows(path), 1);

    // The next run writes what waited, in order, with the times they ran at.
    QVERIFY(s.run("http://h/a", "A", "2"));
    QCOMPARE(s.store.waiting(), 0);
    const QList<Stretch> written = s.store.stretches("http://h/a");
    // The kept "1" joined the first stretch (2 runs), and the kept "2" began a stretch that this
    // run grew to 2.
    QCOMPARE(describe(written), (QStringList{"2||×2", "1||×2"}));
    // The kept "2" keeps the time it ran, two minutes after kStart, not the time it was written.
    QCOMPARE(written.first().firstRun, kStart.addSecs(2 * 60));
    QCOMPARE(written.first().lastRun, kStart.addSecs(3 * 60));
    // Two stretch rows on file, one for each result.
    QCOMPARE(committedRows(path), 2);
    // The kept seen count was written too, as the other program reads it.
    QCOMPARE(other.column("SELECT count FROM seen"), QStringList{"2"});
}

void TestHistoryStore::aFileNoneMayReadAnswersWithoutHistory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    {
        HistoryStore earlier(path);
        QVERIFY(earlier.record("http://h/a", "A", outcome("5")));
    }
    HistoryStore store(path);
    {
        OtherProgram other(path);
        // With an exclusive lock held, nothing can even be read.
        QVERIFY(other.holdExclusiveLock());
        // Reads return empty or nullopt rather than fail.
        QCOMPARE(store.stretches("http://h/a"), QList<Stretch>());
        QCOMPARE(store.seen("http://h/a"), std::nullopt);
        QCOMPARE(store.newSince("http://h/a"), std::nullopt);
        QVERIFY(!store.record("http://h/a", "A", outcome("6")));
        // The record is kept, just as under a write lock.
        QCOMPARE(store.waiting(), 1);
    }
    // Once the other program has gone, the history is there again, the kept run with it.
    QCOMPARE(store.stretches("http://h/a").size(), 1);
    // This record writes the kept 6 as well, so the stretch has 2 runs.
    QVERIFY(store.record("http://h/a", "A", outcome("6")));
    QCOMPARE(describe(store.stretches("http://h/a")), (QStringList{"6||×2", "5||×1"}));
    // The first count, 5, counts as seen, so 6 gives 1.
    QCOMPARE(store.newSince("http://h/a")->count, 1.0);
}

void TestHistoryStore::triggersAndViewsAreForeign_data()
{
    // SQL run on the file by another program before the next write.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("foreign");
    // A trigger that never ends: run, it would hold the program for good.
    QTest::newRow("a trigger")
        << QStringList{"CREATE TRIGGER endless AFTER INSERT ON outcomes BEGIN SELECT count(*) FROM "
                       "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i "
                       "FROM n); END"}
        << true;
    // Triggers and views are foreign; tables and indexes with unknown names, and the statistics
    // ANALYZE makes, are not.
    QTest::newRow("a view") << QStringList{"CREATE VIEW latest AS SELECT * FROM outcomes"} << true;
    QTest::newRow("a later version's table and index")
        << QStringList{"CREATE TABLE later(x)", "CREATE INDEX later_x ON later(x)"} << false;
    QTest::newRow("SQLite's own statistics") << QStringList{"ANALYZE"} << false;
}

void TestHistoryStore::triggersAndViewsAreForeign()
{
    QFETCH(QStringList, added);
    QFETCH(bool, foreign);
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    {
        // The first run, 5, is written by a store that is gone before the file is changed.
        HistoryStore earlier(path, [&] { return s.now; });
        QVERIFY(earlier.record("http://h/a", "A", outcome("5")));
    }
    {
        OtherProgram other(path);
        QVERIFY(other.run(added));
    }
    // The next write is where the file is judged.
    QVERIFY(s.run("http://h/a", "A", "6"));
    const QStringList aside = QDir(s.dir.path()).entryList({"history.sqlite.foreign-*"});
    if (foreign) {
        QCOMPARE(aside.size(), 1);
        // The set-aside name is the file name, "foreign-", eight digits, a dash and six digits.
        QVERIFY2(QRegularExpression("^history\\.sqlite\\.foreign-\\d{8}-\\d{6}$")
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        // The new file holds only the new run.
        QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"6||×1"});
        // What was set aside is as it was.
        OtherProgram old(s.dir.filePath(aside.first()));
        // The set-aside file still has the old run.
        QCOMPARE(old.column("SELECT result FROM outcomes"), QStringList{"5"});
    } else {
        QCOMPARE(aside, QStringList());
        // Kept in place: both runs are in the same file.
        QCOMPARE(describe(s.store.stretches("http://h/a")), (QStringList{"6||×1", "5||×1"}));
    }
}

void TestHistoryStore::aTriggerAddedLaterIsFoundBeforeTheNextWrite()
{
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    QVERIFY(s.run("http://h/a", "A", "5"));
    {
        OtherProgram other(path);
        // The trigger fires on UPDATE, and a repeat of the same result would update the stretch
        // row.
        QVERIFY(other.run({"CREATE TRIGGER endless AFTER UPDATE ON outcomes BEGIN SELECT count(*) "
                           "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                           "SELECT i FROM n); END"}));
    }
    // The run would grow the stretch, which would fire the trigger.
    QVERIFY(s.run("http://h/a", "A", "5"));
    // The file is judged again before the write, so it is set aside before the trigger can fire.
    QCOMPARE(QDir(s.dir.path()).entryList({"history.sqlite.foreign-*"}).size(), 1);
    // A new stretch in the new file, not the old one grown to 2 runs.
    QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"5||×1"});
}

void TestHistoryStore::tablesAreJudgedByTheColumnsTheProgramUses_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("foreign");
    // Extra columns, columns in another order, and a key given as a unique index are kept.
    QTest::newRow("a later version's column in outcomes")
        << QStringList{"ALTER TABLE outcomes ADD COLUMN duration INTEGER NOT NULL DEFAULT 0"}
        << false;
    QTest::newRow("a later version's column in seen")
        << QStringList{"ALTER TABLE seen ADD COLUMN source TEXT"} << false;
    QTest::newRow("a later version's column in chart")
        << QStringList{"ALTER TABLE chart ADD COLUMN median REAL"} << false;
    QTest::newRow("a seen table of one's own, with more columns and its columns in another order")
        << QStringList{"DROP TABLE seen",
                       "CREATE TABLE seen (note TEXT, at TEXT NOT NULL, count NUMERIC NOT NULL, "
                       "address TEXT NOT NULL UNIQUE, since TEXT DEFAULT 'then')",
                       "INSERT INTO seen (address, count, at) VALUES ('http://h/b', 9, "
                       "'2026-12-13T01:15:17Z')"}
        << false;
    QTest::newRow("a chart table with its key as an index")
        << QStringList{"DROP TABLE chart",
                       "CREATE TABLE chart (address TEXT, level INTEGER, slot INTEGER, first_run "
                       "INTEGER NOT NULL, low REAL, high REAL, closing REAL, failures INTEGER NOT "
                       "NULL, first_failure INTEGER, extra BLOB)",
                       "CREATE UNIQUE INDEX chart_key ON chart(slot, level, address)"}
        << false;
    // Set aside: a used column missing, a NOT NULL column the program leaves empty, a generated
    // column, seen without a unique address, and an outcomes id that is not a rowid alias (INT
    // PRIMARY KEY, unlike INTEGER PRIMARY KEY).
    QTest::newRow("seen without a column it uses")
        << QStringList{"DROP TABLE seen",
                       "CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC NOT NULL, "
                       "seen_at TEXT)"}
        << true;
    QTest::newRow("chart without a column it uses")
        << QStringList{"ALTER TABLE chart DROP COLUMN closing"} << true;
    QTest::newRow("outcomes without a column it uses")
        << QStringList{"ALTER TABLE outcomes DROP COLUMN reason"} << true;
    QTest::newRow("chart with a column that can't be left empty")
        << QStringList{"DROP TABLE chart",
                       "CREATE TABLE chart (address TEXT, level INTEGER, slot INTEGER, first_run "
                       "INTEGER NOT NULL, low REAL NOT NULL, high REAL, closing REAL, failures "
                       "INTEGER NOT NULL, first_failure INTEGER, PRIMARY KEY (address, level, "
                       "slot))"}
        << true;
    QTest::newRow("chart with a column it computes")
        << QStringList{"DROP TABLE chart",
                       "CREATE TABLE chart (address TEXT, level INTEGER, slot INTEGER, first_run "
                       "INTEGER NOT NULL, low REAL, high REAL, closing REAL GENERATED ALWAYS AS "
                       "(high), failures INTEGER NOT NULL, first_failure INTEGER, PRIMARY KEY "
                       "(address, level, slot))"}
        << true;
    QTest::newRow("seen without its key")
        << QStringList{"DROP TABLE seen",
                       "CREATE TABLE seen (address TEXT, count NUMERIC NOT NULL, at TEXT NOT NULL)"}
        << true;
    QTest::newRow("outcomes whose id is no row number")
        << QStringList{"ALTER TABLE outcomes RENAME TO kept",
                       "CREATE TABLE outcomes (id INT PRIMARY KEY, address TEXT NOT NULL, name "
                       "TEXT NOT NULL, first_run TEXT NOT NULL, last_run TEXT NOT NULL, runs "
                       "INTEGER NOT NULL, result TEXT NOT NULL, http_status INTEGER, reason TEXT "
                       "NOT NULL)",
                       "INSERT INTO outcomes SELECT * FROM kept", "DROP TABLE kept",
                       "CREATE INDEX outcomes_address ON outcomes(address)"}
        << true;
}

void TestHistoryStore::tablesAreJudgedByTheColumnsTheProgramUses()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, foreign);
    Store s;
    {
        // Writes a run of 5 and a seen count of 9 for b; then moves the clock a minute.
        HistoryStore earlier(s.path(), [&] { return s.now; });
        QVERIFY(earlier.record("http://h/a", "A", outcome("5")));
        QVERIFY(earlier.setSeen("http://h/b", 9));
        s.now = s.now.addSecs(60);
    }
    {
        OtherProgram other(s.path());
        QVERIFY(other.run(changes));
    }
    QVERIFY(s.run("http://h/a", "A", "6"));
    // Each used table gets a write: outcomes by the runs, seen by setSeen, and chart as
    // chartPieces shows.
    QVERIFY(s.store.setSeen("http://h/c", 3));
    QCOMPARE(s.store.seen("http://h/c")->count, 3.0);
    QVERIFY(s.run("http://h/a", "A", "6"));
    bool summarised = false;
    // Slot width at summary level 1 in milliseconds; summarised must come back true for the pieces
    // read.
    QVERIFY(!s.store.chartPieces("http://h/a", HistoryStore::slotSeconds(1) * 1000, &summarised)
                 .isEmpty());
    QVERIFY(summarised);
    // Whether the file is kept or set aside, the writes went through.
    QCOMPARE(s.store.notice().contains("not being written"), false);
    const QStringList aside = setAside(s.dir);
    if (foreign) {
        QCOMPARE(aside.size(), 1);
        // The set-aside file takes both the old run and b's seen count with it.
        QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"6||×2"});
        QCOMPARE(s.store.seen("http://h/b"), std::nullopt);
        // What was set aside is as it was left.
        OtherProgram old(s.dir.filePath(aside.first()));
        QCOMPARE(old.column("SELECT result FROM outcomes"), QStringList{"5"});
    } else {
        QCOMPARE(aside, QStringList());
        QCOMPARE(describe(s.store.stretches("http://h/a")), (QStringList{"6||×2", "5||×1"}));
        // b's seen count outlives the change, in the row that recreates seen too, because that row
        // inserts it again.
        QCOMPARE(s.store.seen("http://h/b").value_or(history::Seen{}).count, 9.0);
        QCOMPARE(s.store.notice(), QString());
    }
}

void TestHistoryStore::aTableChangedWhileOpenIsJudgedBeforeTheNextWrite()
{
    Store s;
    QVERIFY(s.run("http://h/a", "A", "5"));
    {
        OtherProgram other(s.path());
        // An added column is fine: the next write keeps the file.
        QVERIFY(other.run({"ALTER TABLE seen ADD COLUMN source TEXT"}));
    }
    QVERIFY(s.run("http://h/a", "A", "6"));
    QCOMPARE(setAside(s.dir), QStringList());
    {
        OtherProgram other(s.path());
        // A dropped column in use: the store has the file open, yet it judges the table again
        // before the next write.
        QVERIFY(other.run({"ALTER TABLE seen DROP COLUMN at"}));
    }
    QVERIFY(s.run("http://h/a", "A", "7"));
    QCOMPARE(setAside(s.dir).size(), 1);
    // Set aside, so the new file holds only 7.
    QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"7||×1"});
}

void TestHistoryStore::whatKeepsRunsOutIsNoticedUntilItHasGone()
{
    Store s;
    // Counts how often the notice changes.
    QSignalSpy changed(&s.store, &HistoryStore::noticeChanged);
    QVERIFY(s.run("http://h/a", "A", "5"));
    QCOMPARE(s.store.notice(), QString());

    // Another program's lock: runs wait, and the windows say so.
    {
        OtherProgram other(s.path());
        QVERIFY(other.holdWriteLock());
        QVERIFY(!s.run("http://h/a", "A", "6"));
        // The notice names the file with native separators and the other program's lock.
        QVERIFY2(s.store.notice().startsWith("The history is not being written for now: " +
                                             QDir::toNativeSeparators(s.path()) +
                                             " is in use by another program"),
                 qPrintable(s.store.notice()));
        QCOMPARE(changed.size(), 1);
    }
    QVERIFY(s.run("http://h/a", "A", "6"));
    QCOMPARE(s.store.notice(), QString());
    // The notice clears on the next successful run, which is the second change.
    QCOMPARE(changed.size(), 2);

    // A column that Tavrin gives no value refuses its rows: nothing is written, and that is said
    // with the reason, run after run, until it has gone.
    {
        OtherProgram other(s.path());
        // seen with a NOT NULL column the program does not fill.
        QVERIFY(other.run({"DROP TABLE seen",
                           "CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC NOT NULL, "
                           "at TEXT NOT NULL, source TEXT NOT NULL)"}));
    }
    QVERIFY(!s.store.setSeen("http://h/a", 4));
    const QString notice = s.store.notice();
    QVERIFY2(notice.startsWith("The history is not being written: " +
                               QDir::toNativeSeparators(s.path()) + " can't be written: "),
             qPrintable(notice));
    // The notice carries SQLite's reason, which mentions NOT NULL.
    QVERIFY2(notice.contains("NOT NULL"), qPrintable(notice));
    QVERIFY(!s.store.setSeen("http://h/a", 4));
    // A second failure leaves the notice as it was.
    QCOMPARE(s.store.notice(), notice);
    // In this case the file is not set aside.
    QCOMPARE(setAside(s.dir), QStringList());
    {
        OtherProgram other(s.path());
        QVERIFY(other.run({"DROP TABLE seen"}));
    }
    // Once that table is dropped, setSeen succeeds and the notice clears.
    QVERIFY(s.store.setSeen("http://h/a", 4));
    QCOMPARE(s.store.notice(), QString());
}

void TestHistoryStore::aFileSetAsideIsNoticed()
{
    Store s;
    QVERIFY(s.run("http://h/a", "A", "5"));
    {
        OtherProgram other(s.path());
        QVERIFY(other.run({"CREATE VIEW latest AS SELECT * FROM outcomes"}));
    }
    QSignalSpy changed(&s.store, &HistoryStore::noticeChanged);
    QVERIFY(s.run("http://h/a", "A", "6"));
    const QStringList aside = setAside(s.dir);
    QCOMPARE(aside.size(), 1);
    // One notice change when the file is set aside.
    QCOMPARE(changed.size(), 1);
    // Said for the rest of the session, while the new file is written as ever.
    QVERIFY(s.run("http://h/a", "A", "7"));
    // The notice names the view and the set-aside file, and it is still there after a later
    // successful run.
    QCOMPARE(s.store.notice(),
             QStringLiteral("Run history %1 holds the view latest, which is none of Tavrin's; it "
                            "is kept as %2 and a new one is started")
                 .arg(QDir::toNativeSeparators(s.path()), aside.first()));
}

void TestHistoryStore::aMovedAddressTakesItsWholeHistory()
{
    // The classic address of a search has runs on two days, its seen count, its pause and its
    // failures for a day; the new address has a seen count of its own already.
    Store s;
    const QString from = "http://h/classic ";
    const QString to = "https://h/today ";
    // One of these strings is given with the fixture's "|" separators; the other runs are given as
    // one bare result.
    for (const char* r : {"5", "5", "Error|200|no count on the page"})
        s.run(from, "A", r);
    // 25 hours later, so the runs fall on two days.
    s.now = s.now.addSecs(25 * 3600);
    for (int i = 0; i < 2; ++i) {
        s.run(from, "A", "Error|200|no count on the page");
        // Two more failures, each passed to noteWorking, after which stopped reports the address.
        s.store.noteWorking(from, outcome("Error|200|no count on the page"));
    }
    QVERIFY(s.store.stopped(from));
    QVERIFY(s.store.setPaused(from, true));
    QVERIFY(s.store.setSeen(to, 2));
    const QStringList history = describe(s.store.stretches(from));
    // Slot width at the widest summary level in milliseconds, used to compare chart pieces before
    // and after the move.
    const qint64 wide = HistoryStore::slotSeconds(HistoryStore::SummaryLevels) * 1000;
    const int pieces = s.store.chartPieces(from, wide).size();
    QVERIFY(pieces > 0);

    // Everything moves to the new address: stretches, chart pieces, pause and stopped state.
    QVERIFY(s.store.moveAddress(from, to));
    // Checked both in the live store and after reopening the file.
    const auto moved = [&](HistoryStore& store) {
        QCOMPARE(describe(store.stretches(to)), history);
        QVERIFY(store.stretches(from).isEmpty());
        QCOMPARE(store.chartPieces(to, wide).size(), pieces);
        QVERIFY(store.chartPieces(from, wide).isEmpty());
        QVERIFY(store.isPaused(to));
        QVERIFY(!store.isPaused(from));
        QVERIFY(store.stopped(to));
        QVERIFY(!store.stopped(from));
        // The new address's own seen count stays.
        QCOMPARE(store.seen(to)->count, 2.0);
        // The old address's seen count is dropped, not carried over.
        QVERIFY(!store.seen(from));
    };
    moved(s.store);
    {
        HistoryStore reopened(s.path());
        moved(reopened);
    }
    // The same search: its next run of the same outcome grows the stretch it had.
    s.run(to, "A", "Error|200|no count on the page");
    // The failure stretch had 3 runs (1 before the gap, 2 after), so this run grows it to 4.
    QCOMPARE(s.store.stretches(to).first().runs, 4);
}

QTEST_GUILESS_MAIN(TestHistoryStore)

#include "tst_historystore.moc"
