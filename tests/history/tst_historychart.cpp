// The chart's sums by slots of time: what they hold, and their build in the background for a
// history written before they existed, with runs recorded while it goes on.
#include "history/historystore.h"
#include "tests/history/otherprogram.h"
#include "tests/history/storefixture.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace storefixture;

namespace {

const QString kChartRows = QStringLiteral(
    "SELECT address || '|' || level || '|' || slot || '|' || first_run || '|' || quote(low) || "
    "'|' || quote(high) || '|' || quote(closing) || '|' || failures || '|' || "
    "quote(first_failure) FROM chart ORDER BY address, level, slot");

struct Run {
    QString address;
    QDateTime at;
    QString outcome;
};

// Runs of a few searches, minutes to days apart and now and then with a clock set back; counts
// that repeat (a stretch grows), change, come with fractions, or give way to failures.
QList<Run> someRuns(quint32 seed, int count, QDateTime from)
{
    QRandomGenerator random(seed);
    const QStringList outcomes{
        "17",           "17", "18", "1,234.5", "0", "2000", "Error|503|x", "+++|200|too many items",
        "|none|refused"};
    QList<Run> runs;
    for (int i = 0; i < count; ++i) {
        const int gap = random.bounded(10) == 0 ? random.bounded(3 * 86400) : random.bounded(600);
        from = from.addSecs(random.bounded(40) == 0 ? -random.bounded(7200) : 60 + gap);
        runs.append({QStringLiteral("http://h/%1").arg(random.bounded(3)), from,
                     outcomes.at(random.bounded(outcomes.size()))});
    }
    return runs;
}

// Runs that may find the file held by the build are kept and written when it lets go, so they
// need not be written at once.
void record(HistoryStore& store, QDateTime& now, const QList<Run>& runs, bool atOnce = true)
{
    for (const Run& r : runs) {
        now = r.at;
        const bool written = store.record(r.address, "Search", outcome(r.outcome));
        if (atOnce)
            QVERIFY(written);
    }
}

bool hasChart(const QString& path)
{
    OtherProgram other(path);
    return other.column("SELECT name FROM sqlite_master WHERE name = 'chart'") ==
           QStringList{"chart"};
}

// A file written by an earlier version: the runs, and no chart table.
void writeWithoutChart(const QString& path, const QList<Run>& runs)
{
    QDateTime now;
    {
        HistoryStore earlier(path, [&] { return now; });
        record(earlier, now, runs);
    }
    OtherProgram other(path);
    QVERIFY(other.run({"DROP TABLE chart"}));
}

} // namespace

class TestHistoryChart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void theChartSumsStretchesUpBySlotsOfTime();
    void aMissingChartTableIsBuiltInTheBackground();
    void theBuildSumsAsEveryRunDid_data();
    void theBuildSumsAsEveryRunDid();
    void readsWaitForTheBuildThatNeedIt();
    void onlyAChartAsksForTheBuild();
    void anEndDuringTheBuildLeavesTheFileAsItWas();
};

void TestHistoryChart::theChartSumsStretchesUpBySlotsOfTime()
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

void TestHistoryChart::aMissingChartTableIsBuiltInTheBackground()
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
    // As a history written before the chart table is opened: the first read asks for the sums,
    // which come a moment later.
    HistoryStore reopened(path);
    QSignalSpy ready(&reopened, &HistoryStore::chartReady);
    const QList<history::ChartPiece> first = reopened.chartPieces("http://h/a", bucket);
    if (reopened.chartComing()) {
        QCOMPARE(first, QList<history::ChartPiece>());
        QVERIFY(ready.wait(10000));
    }
    QVERIFY(!reopened.chartComing());
    QCOMPARE(reopened.chartPieces("http://h/a", bucket), before);
}

void TestHistoryChart::theBuildSumsAsEveryRunDid_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("during");
    QTest::addColumn<int>("after");
    QTest::newRow("a history and nothing more") << 3000 << 0 << 0;
    QTest::newRow("runs while it is built") << 3000 << 200 << 0;
    QTest::newRow("runs while it is built and after") << 3000 << 200 << 200;
    QTest::newRow("a history of one run, another meanwhile") << 1 << 1 << 0;
}

void TestHistoryChart::theBuildSumsAsEveryRunDid()
{
    QFETCH(int, before);
    QFETCH(int, during);
    QFETCH(int, after);
    const QList<Run> runs = someRuns(7, before + during + after, kStart);
    const QList<Run> old = runs.first(before);
    const QList<Run> meanwhile = runs.mid(before, during);
    const QList<Run> later = runs.mid(before + during);

    // The sums of a file that had the table from its first run: each stretch added as it began,
    // as every version did, and as the build of before summed up a file's stretches one by one.
    QTemporaryDir dir;
    const QString reference = dir.filePath("reference.sqlite");
    {
        QDateTime now;
        HistoryStore store(reference, [&] { return now; });
        record(store, now, runs);
    }

    const QString path = dir.filePath("history.sqlite");
    writeWithoutChart(path, old);
    QDateTime now;
    HistoryStore store(path, [&] { return now; });
    QSignalSpy ready(&store, &HistoryStore::chartReady);
    store.prepareChart();
    QVERIFY(store.chartComing());
    {
        // The batch holds the file's write lock from its first run to its end: the build can't
        // take its stretches in before they are there, nor finish before they are.
        HistoryStore::Batch batch(store);
        record(store, now, meanwhile, false);
        QVERIFY(store.chartComing());
    }
    // A short history is summed while the runs are recorded: the signal may have come already.
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 20000);
    QVERIFY(!store.chartComing());
    QTRY_COMPARE(store.waiting(), 0);
    record(store, now, later);

    OtherProgram built(path);
    OtherProgram expected(reference);
    const QStringList sums = expected.column(kChartRows);
    QVERIFY(sums.size() > (before > 1 ? 100 : 0));
    QCOMPARE(built.column(kChartRows), sums);
    QCOMPARE(built.column("SELECT count(*) FROM outcomes"),
             expected.column("SELECT count(*) FROM outcomes"));
}

void TestHistoryChart::readsWaitForTheBuildThatNeedIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    const QList<Run> runs = someRuns(11, 500, kStart);
    writeWithoutChart(path, runs);
    // Another program's write lock keeps the build from its end.
    OtherProgram other(path);
    QVERIFY(other.holdWriteLock());

    HistoryStore store(path);
    QSignalSpy ready(&store, &HistoryStore::chartReady);
    const qint64 wide = HistoryStore::slotSeconds(2) * 1000;
    bool summarised = true;
    QCOMPARE(store.chartPieces("http://h/0", wide, &summarised), QList<history::ChartPiece>());
    QVERIFY(!summarised);
    QVERIFY(store.chartComing());
    // Buckets narrower than a slot need no sums: every stretch, as ever.
    QVERIFY(!store.chartPieces("http://h/0", 1000, &summarised).isEmpty());
    QVERIFY(!summarised);
    // The rest of the history reads as ever.
    QCOMPARE(store.stretches("http://h/0").size(),
             other.column("SELECT id FROM outcomes WHERE address = 'http://h/0'").size());
    QTest::qWait(300);
    QVERIFY(store.chartComing());
    QCOMPARE(ready.size(), 0);

    QVERIFY(other.release());
    QVERIFY(ready.wait(10000));
    QVERIFY(!store.chartComing());
    QVERIFY(!store.chartPieces("http://h/0", wide, &summarised).isEmpty());
    QVERIFY(summarised);
}

void TestHistoryChart::onlyAChartAsksForTheBuild()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    writeWithoutChart(path, someRuns(5, 300, kStart));
    {
        // What a run of every search without a window does: runs, seen counts, what is new.
        QDateTime now = kStart.addYears(1);
        HistoryStore store(path, [&] { return now; });
        QVERIFY(store.record("http://h/new", "Search", outcome("99")));
        now = now.addSecs(60);
        QVERIFY(store.record("http://h/new", "Search", outcome("120")));
        QCOMPARE(store.newSince("http://h/new").value_or(history::NewSince{}).count, 21.0);
        QVERIFY(store.markSeen("http://h/new"));
        QVERIFY(!store.stretches("http://h/1").isEmpty());
        QVERIFY(!store.chartComing());
        QTest::qWait(200);
    }
    QVERIFY(!hasChart(path));
    OtherProgram other(path);
    QCOMPARE(other.column("SELECT result FROM outcomes ORDER BY id DESC LIMIT 1"),
             QStringList{"120"});
}

void TestHistoryChart::anEndDuringTheBuildLeavesTheFileAsItWas()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    writeWithoutChart(path, someRuns(3, 2000, kStart));
    {
        OtherProgram other(path);
        QVERIFY(other.holdWriteLock());
        HistoryStore store(path);
        store.prepareChart();
        QVERIFY(store.chartComing());
        QTest::qWait(100);
        // The store's end stops the build, which waits for the lock.
    }
    QVERIFY(!hasChart(path));
    {
        OtherProgram other(path);
        QCOMPARE(other.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                 (QStringList{"outcomes", "seen", "stopped"}));
    }
    // The next start builds it.
    HistoryStore store(path);
    QSignalSpy ready(&store, &HistoryStore::chartReady);
    store.prepareChart();
    QVERIFY(ready.wait(10000));
    QVERIFY(hasChart(path));
}

QTEST_GUILESS_MAIN(TestHistoryChart)

#include "tst_historychart.moc"
