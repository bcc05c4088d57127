// The chart's sums by slots of time: what they hold, and their making for a history written before
// they existed.
#include "history/historystore.h"
#include "tests/history/otherprogram.h"
#include "tests/history/storefixture.h"

#include <QStandardPaths>
#include <QTest>

using namespace storefixture;

class TestHistoryChart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void theChartSumsStretchesUpBySlotsOfTime();
    void aMissingChartTableIsRebuilt();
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

void TestHistoryChart::aMissingChartTableIsRebuilt()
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

QTEST_GUILESS_MAIN(TestHistoryChart)

#include "tst_historychart.moc"
