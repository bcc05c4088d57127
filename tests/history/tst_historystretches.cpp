// The stretches of equal outcomes: which runs merge, what the table outcomes holds, and reading
// them a page at a time.
#include "history/historystore.h"
#include "tests/history/storefixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>

using namespace storefixture;

// Each slot drives the history store through the storefixture Store. Its run(address, name, text)
// records one outcome written as "result|status|reason". The lastRun checks show that each run
// lands one minute after the run before it, and the first lands at kStart.
class TestHistoryStretches : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations, so no standard location asked for during
    // the tests is one of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void equalOutcomesMergeOthersSplit_data();
    void equalOutcomesMergeOthersSplit();
    void theTableHoldsUtcTimesAndPlainTexts();
    void theAddressIsTheKey();
    void readsComeAPageAtATime();
};

// Each row gives one address's runs in order and the stretches expected back, newest first, each
// described as "result|status|reason×runs". A status that is left out or written "none" shows as
// empty. For example, "17", "17", "20" reads back as 20 once on top and 17 twice below it.
void TestHistoryStretches::equalOutcomesMergeOthersSplit_data()
{
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QStringList>("stretches");
    QTest::newRow("equal counts merge") << QStringList{"17", "17", "17"} << QStringList{"17||×3"};
    QTest::newRow("a new count splits")
        << QStringList{"17", "17", "20"} << QStringList{"20||×1", "17||×2"};
    // An outcome that comes back after another one starts a fresh stretch and does not grow the
    // older one, so three runs give three stretches of one run each.
    QTest::newRow("back to an earlier outcome starts a new stretch")
        << QStringList{"17", "Error||no count on the page", "17"}
        << QStringList{"17||×1", "Error||no count on the page×1", "17||×1"};
    QTest::newRow("same result, other status")
        << QStringList{"Error|429|x", "Error|429|x", "Error|503|x"}
        << QStringList{"Error|503|x×1", "Error|429|x×2"};
    QTest::newRow("same result and status, other reason")
        << QStringList{"|none|connection refused", "|none|timed out", "|none|timed out"}
        << QStringList{"||timed out×2", "||connection refused×1"};
    // "17" and "17|200|" differ only in whether a status came, and that alone keeps them apart.
    QTest::newRow("a status where none came splits")
        << QStringList{"17", "17|200|"} << QStringList{"17|200|×1", "17||×1"};
}

// A read limited to one row must return the newest stretch. Its lastRun is the time of the last
// run: with three runs, that is kStart plus two minutes.
void TestHistoryStretches::equalOutcomesMergeOthersSplit()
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

// The null texts of a failed fetch and the empty texts that follow merge into one stretch of two
// runs, and the 28-minute gap does not split them. The stretch takes the later name "A". The raw
// rows hold times as UTC text with a Z suffix, a missing status as SQL NULL and a present one as
// an integer.
void TestHistoryStretches::theTableHoldsUtcTimesAndPlainTexts()
{
    Store s;
    // A fetch that failed to open hands back null texts; the table wants them empty.
    s.store.record("http://h/a", QString(), FetchOutcome{QString(), std::nullopt, QString()});
    // record takes its time from s.now, so moving it here sets the time of the runs that follow.
    s.now = s.now.addSecs(28 * 60);
    s.store.record("http://h/a", "A", FetchOutcome{QString(), std::nullopt, QString()});
    s.store.record("http://h/a", "A", outcome("17|200|"));

    QStringList rows;
    {
        // A separately named connection reads the file directly, which leaves the store's own
        // connection alone.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(s.dir.filePath("history.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q("SELECT id, address, name, first_run, last_run, runs, result, http_status, "
                    "reason, typeof(http_status) FROM outcomes ORDER BY id",
                    db);
        while (q.next()) {
            QStringList fields;
            // Starting at column 1 leaves out id, whose values are not part of the expected rows.
            // The last column, typeof(http_status), shows how the status is stored.
            for (int i = 1; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            rows << fields.join(u',');
        }
        // The store is expected to have put the file in write-ahead-log mode.
        QSqlQuery journal("PRAGMA journal_mode", db);
        QVERIFY(journal.next());
        QCOMPARE(journal.value(0).toString(), QStringLiteral("wal"));
    }
    // The braces above destroy the database handle and the queries before this call, because Qt
    // expects no live QSqlDatabase or QSqlQuery on a connection being removed.
    QSqlDatabase::removeDatabase("check");
    QCOMPARE(rows, (QStringList{
                       "http://h/a,A,2026-12-13T01:15:17Z,2026-12-13T01:43:17Z,2,,,,null",
                       "http://h/a,A,2026-12-13T01:43:17Z,2026-12-13T01:43:17Z,1,17,200,,integer",
                   }));
}

void TestHistoryStretches::theAddressIsTheKey()
{
    Store s;
    s.run("http://h/coins", "Coins", "17");
    // An edit that changed only the name: the same history goes on under the new name.
    s.run("http://h/coins", "Old coins", "17");
    // Stretches are keyed by address. The run under a new name grows the same stretch, keeps its
    // firstRun and takes the newest name.
    QList<Stretch> kept = s.store.stretches("http://h/coins");
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().runs, 2);
    QCOMPARE(kept.first().name, QStringLiteral("Old coins"));
    QCOMPARE(kept.first().firstRun, kStart);

    // A changed address is another search: a history of its own, the old one left as it was.
    s.run("http://h/coins?silver", "Old coins", "17");
    QCOMPARE(s.store.stretches("http://h/coins?silver").size(), 1);
    QCOMPARE(s.store.stretches("http://h/coins?silver").first().runs, 1);
    // The old address's stretches still equal the copy taken before, so the run on the new address
    // left them unchanged.
    QCOMPARE(s.store.stretches("http://h/coins"), kept);
}

void TestHistoryStretches::readsComeAPageAtATime()
{
    // Each address gets seven distinct counts, and the runs of the two addresses alternate.
    Store s;
    for (int i = 1; i <= 7; ++i) {
        s.run("http://h/a", "A", QString::number(i));
        s.run("http://h/b", "B", QString::number(i));
    }
    const QList<Stretch> first = s.store.stretches("http://h/a", 3);
    QCOMPARE(describe(first), (QStringList{"7||×1", "6||×1", "5||×1"}));
    // The last id of a page, passed as the third argument, continues with older stretches. The
    // pages hold 7, 6, 5, then 4, 3, 2, then only 1.
    const QList<Stretch> second = s.store.stretches("http://h/a", 3, first.last().id);
    QCOMPARE(describe(second), (QStringList{"4||×1", "3||×1", "2||×1"}));
    QCOMPARE(describe(s.store.stretches("http://h/a", 3, second.last().id)), QStringList{"1||×1"});

    // What came since a stretch: that one, grown, and the newer ones.
    s.run("http://h/a", "A", "7");
    s.run("http://h/a", "A", "8");
    // first.first() is the stretch of 7. Running 7 again grows it to two runs and 8 starts a newer
    // stretch, and the read returns both, newest first.
    QCOMPARE(describe(s.store.stretchesSince("http://h/a", first.first().id)),
             (QStringList{"8||×1", "7||×2"}));

    // extent gives the address's first run and its newest stretch, and it gives an empty optional
    // for an address that has no runs.
    const std::optional<HistoryStore::Extent> extent = s.store.extent("http://h/a");
    QVERIFY(extent);
    QCOMPARE(extent->earliest, kStart);
    QCOMPARE(extent->latest.outcome.result, QStringLiteral("8"));
    QVERIFY(!s.store.extent("http://h/none"));
}

QTEST_GUILESS_MAIN(TestHistoryStretches)

#include "tst_historystretches.moc"
