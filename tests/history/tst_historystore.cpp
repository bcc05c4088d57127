#include "history/historystore.h"
#include "tests/history/otherprogram.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kStart(QDate(2026, 12, 13), QTime(1, 15, 17), Qt::UTC);

// "17", "Error|429|HTTP 429 Too Many Requests", "|none|connection refused": result, status
// ("none" or empty for no response) and reason.
FetchOutcome outcome(const QString& text)
{
    const QStringList parts = text.split(u'|');
    FetchOutcome o;
    o.result = parts.value(0);
    const QString status = parts.value(1);
    if (!status.isEmpty() && status != u"none")
        o.httpStatus = status.toInt();
    o.reason = parts.value(2);
    return o;
}

// "17|200|×3", the stretches as the store gives them back, latest first.
QStringList describe(const QList<Stretch>& stretches)
{
    QStringList lines;
    for (const Stretch& s : stretches)
        lines << QStringLiteral("%1|%2|%3×%4")
                     .arg(s.outcome.result,
                          s.outcome.httpStatus ? QString::number(*s.outcome.httpStatus) : "",
                          s.outcome.reason)
                     .arg(s.runs);
    return lines;
}

// A store over a file of the temporary folder whose clock moves a minute at every run.
struct Store {
    QTemporaryDir dir;
    QDateTime now = kStart;
    HistoryStore store{dir.filePath("history.sqlite"), [this] { return now; }};

    bool run(const QString& address, const QString& name, const QString& outcomeText)
    {
        const bool written = store.record(address, name, outcome(outcomeText));
        now = now.addSecs(60);
        return written;
    }
};

// How many rows another connection sees in the file: what has been committed.
int committedRows(const QString& path)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("SELECT COUNT(*) FROM outcomes", db);
            if (q.next())
                rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("reader");
    return rows;
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void equalOutcomesMergeOthersSplit_data();
    void equalOutcomesMergeOthersSplit();
    void theTableHoldsUtcTimesAndPlainTexts();
    void theAddressIsTheKey();
    void aBatchIsCommittedAtItsEnd();
    void aLongBatchIsCommittedOnTheWay();
    void readingNeverCreatesTheFile();
    void storesOnOneFileKeepTheirOwnConnections();
    void aStoreSwitchedOffRecordsNothing();
    void readsComeAPageAtATime();
    void aWriteLockKeepsRunsForTheNextWrite_data();
    void aWriteLockKeepsRunsForTheNextWrite();
    void aFileNoneMayReadAnswersWithoutHistory();
    void triggersAndViewsAreForeign_data();
    void triggersAndViewsAreForeign();
    void aTriggerAddedLaterIsFoundBeforeTheNextWrite();
    void theChartSumsStretchesUpBySlotsOfTime();
    void aMissingChartTableIsRebuilt();
};

void TestHistoryStore::equalOutcomesMergeOthersSplit_data()
{
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QStringList>("stretches");
    QTest::newRow("equal counts merge") << QStringList{"17", "17", "17"} << QStringList{"17||×3"};
    QTest::newRow("a new count splits")
        << QStringList{"17", "17", "20"} << QStringList{"20||×1", "17||×2"};
    QTest::newRow("back to an earlier outcome starts a new stretch")
        << QStringList{"17", "Error||no count on the page", "17"}
        << QStringList{"17||×1", "Error||no count on the page×1", "17||×1"};
    QTest::newRow("same result, other status")
        << QStringList{"Error|429|x", "Error|429|x", "Error|503|x"}
        << QStringList{"Error|503|x×1", "Error|429|x×2"};
    QTest::newRow("same result and status, other reason")
        << QStringList{"|none|connection refused", "|none|timed out", "|none|timed out"}
        << QStringList{"||timed out×2", "||connection refused×1"};
    QTest::newRow("a status where none came splits")
        << QStringList{"17", "17|200|"} << QStringList{"17|200|×1", "17||×1"};
}

void TestHistoryStore::equalOutcomesMergeOthersSplit()
{
    QFETCH(QStringList, runs);
    QFETCH(QStringList, stretches);
    Store s;
    for (const QString& r : runs)
        QVERIFY(s.run("http://h/a", "A", r));
    // Another search's runs in between change nothing.
    QVERIFY(s.run("http://h/b", "B", "1"));
    QCOMPARE(describe(s.store.stretches("http://h/a")), stretches);
    const QList<Stretch> latest = s.store.stretches("http://h/a", 1);
    QCOMPARE(latest.size(), 1);
    QCOMPARE(latest.first().lastRun, kStart.addSecs(60 * (runs.size() - 1)));
}

void TestHistoryStore::theTableHoldsUtcTimesAndPlainTexts()
{
    Store s;
    // A fetch that failed to open hands back null texts; the table wants them empty.
    s.store.record("http://h/a", QString(), FetchOutcome{QString(), std::nullopt, QString()});
    s.now = s.now.addSecs(28 * 60);
    s.store.record("http://h/a", "A", FetchOutcome{QString(), std::nullopt, QString()});
    s.store.record("http://h/a", "A", outcome("17|200|"));

    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(s.dir.filePath("history.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q("SELECT id, address, name, first_run, last_run, runs, result, http_status, "
                    "reason, typeof(http_status) FROM outcomes ORDER BY id",
                    db);
        while (q.next()) {
            QStringList fields;
            for (int i = 1; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            rows << fields.join(u',');
        }
        QSqlQuery journal("PRAGMA journal_mode", db);
        QVERIFY(journal.next());
        QCOMPARE(journal.value(0).toString(), QStringLiteral("wal"));
    }
    QSqlDatabase::removeDatabase("check");
    QCOMPARE(rows, (QStringList{
                       "http://h/a,A,2026-12-13T01:15:17Z,2026-12-13T01:43:17Z,2,,,,null",
                       "http://h/a,A,2026-12-13T01:43:17Z,2026-12-13T01:43:17Z,1,17,200,,integer",
                   }));
}

void TestHistoryStore::theAddressIsTheKey()
{
    Store s;
    s.run("http://h/coins", "Coins", "17");
    // An edit that changed only the name: the same history goes on under the new name.
    s.run("http://h/coins", "Old coins", "17");
    QList<Stretch> kept = s.store.stretches("http://h/coins");
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().runs, 2);
    QCOMPARE(kept.first().name, QStringLiteral("Old coins"));
    QCOMPARE(kept.first().firstRun, kStart);

    // A changed address is another search: a history of its own, the old one left as it was.
    s.run("http://h/coins?silver", "Old coins", "17");
    QCOMPARE(s.store.stretches("http://h/coins?silver").size(), 1);
    QCOMPARE(s.store.stretches("http://h/coins?silver").first().runs, 1);
    QCOMPARE(s.store.stretches("http://h/coins"), kept);
}

void TestHistoryStore::aBatchIsCommittedAtItsEnd()
{
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    s.run("http://h/a", "A", "1");
    QCOMPARE(committedRows(path), 1);
    {
        HistoryStore::Batch outer(s.store);
        {
            HistoryStore::Batch inner(s.store);
            s.run("http://h/b", "B", "2");
        }
        s.run("http://h/c", "C", "3");
        // Uncommitted, yet the store itself sees its own runs.
        QCOMPARE(committedRows(path), 1);
        QCOMPARE(s.store.stretches("http://h/c").size(), 1);
    }
    QCOMPARE(committedRows(path), 3);
}

void TestHistoryStore::aLongBatchIsCommittedOnTheWay()
{
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    s.store.setCommitInterval(0);
    HistoryStore::Batch batch(s.store);
    s.run("http://h/a", "A", "1");
    QCOMPARE(committedRows(path), 0);
    // The commit comes from the event loop, as it does while a slow fetch pumps events.
    QTRY_COMPARE(committedRows(path), 1);
    s.run("http://h/b", "B", "1");
    QTRY_COMPARE(committedRows(path), 2);
}

void TestHistoryStore::readingNeverCreatesTheFile()
{
    Store s;
    QVERIFY(s.store.stretches("http://h/a").isEmpty());
    QVERIFY(!QFileInfo::exists(s.store.path()));
}

void TestHistoryStore::storesOnOneFileKeepTheirOwnConnections()
{
    Store s;
    s.run("http://h/a", "A", "1");
    {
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
    s.store.setEnabled(false);
    QVERIFY(!s.run("http://h/a", "A", "1"));
    QVERIFY(s.store.stretches("http://h/a").isEmpty());
    s.store.setEnabled(true);
    QCOMPARE(s.store.stretches("http://h/a").first().runs, 1);
}

void TestHistoryStore::readsComeAPageAtATime()
{
    Store s;
    for (int i = 1; i <= 7; ++i) {
        s.run("http://h/a", "A", QString::number(i));
        s.run("http://h/b", "B", QString::number(i));
    }
    const QList<Stretch> first = s.store.stretches("http://h/a", 3);
    QCOMPARE(describe(first), (QStringList{"7||×1", "6||×1", "5||×1"}));
    const QList<Stretch> second = s.store.stretches("http://h/a", 3, first.last().id);
    QCOMPARE(describe(second), (QStringList{"4||×1", "3||×1", "2||×1"}));
    QCOMPARE(describe(s.store.stretches("http://h/a", 3, second.last().id)), QStringList{"1||×1"});

    // What came since a stretch: that one, grown, and the newer ones.
    s.run("http://h/a", "A", "7");
    s.run("http://h/a", "A", "8");
    QCOMPARE(describe(s.store.stretchesSince("http://h/a", first.first().id)),
             (QStringList{"8||×1", "7||×2"}));

    const std::optional<HistoryStore::Extent> extent = s.store.extent("http://h/a");
    QVERIFY(extent);
    QCOMPARE(extent->earliest, kStart);
    QCOMPARE(extent->latest.outcome.result, QStringLiteral("8"));
    QVERIFY(!s.store.extent("http://h/none"));
}

void TestHistoryStore::aWriteLockKeepsRunsForTheNextWrite_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("single runs") << false;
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
        if (batch)
            pass.emplace(s.store);
        // Kept, not written; the store does not wait for the lock to go.
        QVERIFY(!s.run("http://h/a", "A", "1"));
        QVERIFY(!s.run("http://h/a", "A", "2"));
        QVERIFY(!s.store.setSeen("http://h/a", 2));
        QCOMPARE(s.store.waiting(), 3);
        // Reading goes on beside another's writer: the history as it was, and the seen count that
        // waits.
        QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"1||×1"});
        QCOMPARE(s.store.seen("http://h/a")->count, 2.0);
    }
    QVERIFY(other.release());
    QCOMPARE(committedRows(path), 1);

    // The next run writes what waited, in order, with the times they ran at.
    QVERIFY(s.run("http://h/a", "A", "2"));
    QCOMPARE(s.store.waiting(), 0);
    const QList<Stretch> written = s.store.stretches("http://h/a");
    QCOMPARE(describe(written), (QStringList{"2||×2", "1||×2"}));
    QCOMPARE(written.first().firstRun, kStart.addSecs(2 * 60));
    QCOMPARE(written.first().lastRun, kStart.addSecs(3 * 60));
    QCOMPARE(committedRows(path), 2);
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
        QVERIFY(other.holdExclusiveLock());
        QCOMPARE(store.stretches("http://h/a"), QList<Stretch>());
        QCOMPARE(store.seen("http://h/a"), std::nullopt);
        QCOMPARE(store.newSince("http://h/a"), std::nullopt);
        QVERIFY(!store.record("http://h/a", "A", outcome("6")));
        QCOMPARE(store.waiting(), 1);
    }
    // Once the other program has gone, the history is there again, the kept run with it.
    QCOMPARE(store.stretches("http://h/a").size(), 1);
    QVERIFY(store.record("http://h/a", "A", outcome("6")));
    QCOMPARE(describe(store.stretches("http://h/a")), (QStringList{"6||×2", "5||×1"}));
    QCOMPARE(store.newSince("http://h/a")->count, 1.0);
}

void TestHistoryStore::triggersAndViewsAreForeign_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("foreign");
    // A trigger that never ends: run, it would hold the program for good.
    QTest::newRow("a trigger")
        << QStringList{"CREATE TRIGGER endless AFTER INSERT ON outcomes BEGIN SELECT count(*) FROM "
                       "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i "
                       "FROM n); END"}
        << true;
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
        HistoryStore earlier(path, [&] { return s.now; });
        QVERIFY(earlier.record("http://h/a", "A", outcome("5")));
    }
    {
        OtherProgram other(path);
        QVERIFY(other.run(added));
    }
    QVERIFY(s.run("http://h/a", "A", "6"));
    const QStringList aside = QDir(s.dir.path()).entryList({"history.sqlite.foreign-*"});
    if (foreign) {
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression("^history\\.sqlite\\.foreign-\\d{8}-\\d{6}$")
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"6||×1"});
        // What was set aside is as it was.
        OtherProgram old(s.dir.filePath(aside.first()));
        QCOMPARE(old.column("SELECT result FROM outcomes"), QStringList{"5"});
    } else {
        QCOMPARE(aside, QStringList());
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
        QVERIFY(other.run({"CREATE TRIGGER endless AFTER UPDATE ON outcomes BEGIN SELECT count(*) "
                           "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                           "SELECT i FROM n); END"}));
    }
    // The run would grow the stretch, which would fire the trigger.
    QVERIFY(s.run("http://h/a", "A", "5"));
    QCOMPARE(QDir(s.dir.path()).entryList({"history.sqlite.foreign-*"}).size(), 1);
    QCOMPARE(describe(s.store.stretches("http://h/a")), QStringList{"5||×1"});
}

void TestHistoryStore::theChartSumsStretchesUpBySlotsOfTime()
{
    Store s;
    // Slots of the first level are 32 minutes long; these runs are a minute apart from 01:15:17.
    const qint64 slot = HistoryStore::slotSeconds(1);
    QCOMPARE(slot, 32 * 60);
    s.now = QDateTime::fromSecsSinceEpoch(kStart.toSecsSinceEpoch() / slot * slot, Qt::UTC);
    const QDateTime start = s.now;
    for (const char* r : {"10", "30", "Error|503|x", "20", "20", "25"})
        s.run("http://h/a", "A", r);
    s.now = start.addSecs(slot);
    for (const char* r : {"Error|503|x", "5"})
        s.run("http://h/a", "A", r);

    // Buckets narrower than a slot: every stretch.
    bool summarised = true;
    QList<history::ChartPiece> pieces =
        s.store.chartPieces("http://h/a", slot * 1000 - 1, &summarised);
    QVERIFY(!summarised);
    QCOMPARE(pieces.size(), 7);
    QCOMPARE(pieces.at(3).first, start.addSecs(3 * 60).toMSecsSinceEpoch());
    QCOMPARE(pieces.at(3).last, start.addSecs(4 * 60).toMSecsSinceEpoch());
    QCOMPARE(pieces.at(3).closing, 20.0);

    // As wide as a slot: one piece per slot.
    pieces = s.store.chartPieces("http://h/a", slot * 1000, &summarised);
    QVERIFY(summarised);
    QCOMPARE(pieces.size(), 2);
    history::ChartPiece first;
    first.first = first.last = start.toMSecsSinceEpoch();
    first.low = 10;
    first.high = 30;
    first.closing = 25;
    first.failures = 1;
    first.firstFailure = start.addSecs(2 * 60).toMSecsSinceEpoch();
    QCOMPARE(pieces.first(), first);
    QCOMPARE(pieces.last().low, 5.0);
    QCOMPARE(pieces.last().failures, 1);

    // Wide enough for the coarsest level: everything in one slot of it.
    pieces = s.store.chartPieces("http://h/a", HistoryStore::slotSeconds(3) * 1000, &summarised);
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces.first().low, 5.0);
    QCOMPARE(pieces.first().high, 30.0);
    QCOMPARE(pieces.first().closing, 5.0);
    QCOMPARE(pieces.first().failures, 2);
}

void TestHistoryStore::aMissingChartTableIsRebuilt()
{
    Store s;
    const QString path = s.dir.filePath("history.sqlite");
    for (int i = 0; i < 50; ++i)
        s.run("http://h/a", "A", QString::number(i % 7));
    const qint64 bucket = HistoryStore::slotSeconds(1) * 1000;
    const QList<history::ChartPiece> before = s.store.chartPieces("http://h/a", bucket);
    QVERIFY(before.size() > 1);
    {
        OtherProgram other(path);
        QVERIFY(other.run({"DROP TABLE chart"}));
    }
    // As a history written before the chart table is opened.
    HistoryStore reopened(path);
    QCOMPARE(reopened.chartPieces("http://h/a", bucket), before);
}

QTEST_GUILESS_MAIN(TestHistoryStore)

#include "tst_historystore.moc"
