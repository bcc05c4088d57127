/*
 * Tests how a search's history is turned into tool-tip text, CSV and chart points, and how
 * ChartBuilder groups chart pieces into buckets. A local helper builds stretches from compact
 * "result|status|reason" strings, and they are passed newest first. Text is rendered in a fixed
 * zone one hour ahead of UTC with British English formatting, so times, dates and grouped numbers
 * can be compared exactly. The chart tests add pieces to ChartBuilder oldest first, either one per
 * stretch or in time buckets. They check that spikes, dips, failure marks and the end of the line
 * survive, including after the latest piece is replaced because its stretch grew.
 */
#include "history/historyseries.h"
#include "history/historytext.h"

#include <QTest>

namespace {

// Times are UTC; the texts are read in a zone an hour ahead of it, under British English.
const QTimeZone kZone(3600);
const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);
// Passed to toolTipText as the current time. Every stretch below ends before it.
const QDateTime kNow = QDateTime::fromString("2026-12-13T01:50:00Z", Qt::ISODate);

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate);
}

// A stretch from first to last run: "17", "Error|429|HTTP 429 Too Many Requests",
// "|none|connection refused" (result, status, reason).
Stretch stretch(const char* first, const char* last, int runs, const QString& outcome)
{
    // value() gives an empty string for a missing part, so "17" is a count with no status and no
    // reason. A status that is empty or "none" leaves httpStatus unset.
    const QStringList parts = outcome.split(u'|');
    Stretch s;
    s.address = "http://h/a";
    s.name = "A";
    s.firstRun = utc(first);
    s.lastRun = utc(last);
    s.runs = runs;
    s.outcome.result = parts.value(0);
    if (!parts.value(1).isEmpty() && parts.value(1) != u"none")
        s.outcome.httpStatus = parts.value(1).toInt();
    s.outcome.reason = parts.value(2);
    return s;
}

// The count 17 since 00:15 UTC, 14 before it until 00:14.
const Stretch k17 = stretch("2026-12-13T00:15:00Z", "2026-12-13T00:43:00Z", 29, "17");
const Stretch k14 = stretch("2026-12-13T00:01:00Z", "2026-12-13T00:14:00Z", 14, "14");
// One failing run, with status 429, a minute after k17's last run.
const Stretch kTooMany = stretch("2026-12-13T00:44:00Z", "2026-12-13T00:44:00Z", 1,
                                 "Error|429|HTTP 429 Too Many Requests");

} // namespace

class TestHistoryText : public QObject {
    Q_OBJECT

private slots:
    void toolTips_data();
    void toolTips();
    void csvQuotesWhatNeedsIt();
    void chartPoints_data();
    void chartPoints();
    void bucketsKeepSpikesAndDips();
    void aGrownLatestStretchMovesTheEnd_data();
    void aGrownLatestStretchMovesTheEnd();
};

// Each line shows the local start date and time. The end follows as a time alone, or with its date
// when the stretch crosses local midnight, and a stretch whose runs fall in one minute shows a
// single time. A failure reads "result – reason", a missing result leaves the reason alone, and
// with neither the line says "no page".
void TestHistoryText::toolTips_data()
{
    QTest::addColumn<QList<Stretch>>("stretches");
    QTest::addColumn<QString>("text");

    QTest::newRow("no history") << QList<Stretch>{} << "";
    QTest::newRow("one stretch of one count")
        << QList<Stretch>{k17} << "13/12/26 01:15 – 01:43  17 (29 runs)";
    QTest::newRow("a single run") << QList<Stretch>{stretch("2026-12-13T00:15:17Z",
                                                            "2026-12-13T00:15:17Z", 1, "17")}
                                  << "13/12/26 01:15  17 (1 run)";
    QTest::newRow("runs within one minute")
        << QList<Stretch>{stretch("2026-12-13T00:15:05Z", "2026-12-13T00:15:50Z", 2, "17")}
        << "13/12/26 01:15  17 (2 runs)";
    QTest::newRow("across midnight where the user is")
        << QList<Stretch>{stretch("2026-12-12T22:50:00Z", "2026-12-12T23:10:00Z", 3, "5")}
        << "12/12/26 23:50 – 13/12/26 00:10  5 (3 runs)";
    QTest::newRow("a failure says why")
        << QList<Stretch>{kTooMany} << "13/12/26 01:44  Error – HTTP 429 Too Many Requests (1 run)";
    QTest::newRow("no page: the reason alone")
        << QList<Stretch>{stretch("2026-12-13T00:44:00Z", "2026-12-13T00:44:00Z", 1,
                                  "|none|connection refused")}
        << "13/12/26 01:44  connection refused (1 run)";
    QTest::newRow("no page, no reason")
        << QList<Stretch>{stretch("2026-12-13T00:44:00Z", "2026-12-13T00:44:00Z", 1, "")}
        << "13/12/26 01:44  no page (1 run)";
    // The last line compares the newest count with the newest earlier stretch holding a different
    // count, and it names that stretch's last run. Here 17 against 14 gives +3 since 01:14. The
    // row with failures and repeated counts shows that both are passed over.
    QTest::newRow("a rise since the count before") << QList<Stretch>{k17, k14}
                                                   << "13/12/26 01:15 – 01:43  17 (29 runs)\n"
                                                      "13/12/26 01:01 – 01:14  14 (14 runs)\n"
                                                      "+3 since 01:14";
    QTest::newRow("a fall") << QList<Stretch>{stretch("2026-12-13T00:15:00Z",
                                                      "2026-12-13T00:15:00Z", 1, "12"),
                                              k14}
                            << "13/12/26 01:15  12 (1 run)\n"
                               "13/12/26 01:01 – 01:14  14 (14 runs)\n"
                               "-2 since 01:14";
    QTest::newRow("failures and equal counts in between")
        << QList<Stretch>{stretch("2026-12-13T00:45:00Z", "2026-12-13T00:45:00Z", 1, "17"),
                          kTooMany, k17, k14}
        << "13/12/26 01:45  17 (1 run)\n"
           "13/12/26 01:44  Error – HTTP 429 Too Many Requests (1 run)\n"
           "13/12/26 01:15 – 01:43  17 (29 runs)\n"
           "13/12/26 01:01 – 01:14  14 (14 runs)\n"
           "+3 since 01:14";
    // The time after "since" gains its date when that stretch ended on a different local day.
    QTest::newRow("the count before is of another day")
        << QList<Stretch>{k17, stretch("2026-12-12T19:00:00Z", "2026-12-12T20:00:00Z", 5, "14")}
        << "13/12/26 01:15 – 01:43  17 (29 runs)\n"
           "12/12/26 20:00 – 21:00  14 (5 runs)\n"
           "+3 since 12/12/26 21:00";
    // Counts are read with the locale's group separator, so 1,234 minus 1,230 gives +4.
    QTest::newRow("grouped counts")
        << QList<Stretch>{stretch("2026-12-13T00:15:00Z", "2026-12-13T00:15:00Z", 1, "1,234"),
                          stretch("2026-12-13T00:14:00Z", "2026-12-13T00:14:00Z", 1, "1,230")}
        << "13/12/26 01:15  1,234 (1 run)\n"
           "13/12/26 01:14  1,230 (1 run)\n"
           "+4 since 01:14";
    // This builds a 9 at 00:40, then five single runs from 00:35 down to 00:31 that alternate
    // "+++" and "Error", neither of them a count, then a 5 ending at 00:29. Only five stretches
    // are listed, so the run at 00:31 is left out. The change still reaches past all of them to
    // the 5: 9 minus 5 gives +4 since 01:29.
    QList<Stretch> long_;
    long_ << stretch("2026-12-13T00:40:00Z", "2026-12-13T00:40:00Z", 1, "9");
    for (int i = 0; i < 5; ++i) {
        const QByteArray at = "2026-12-13T00:3" + QByteArray::number(5 - i) + ":00Z";
        long_ << stretch(at, at, 1, i % 2 ? "Error" : "+++");
    }
    long_ << stretch("2026-12-13T00:20:00Z", "2026-12-13T00:29:00Z", 10, "5");
    QTest::newRow("five outcomes listed, the change from further back")
        << long_
        << "13/12/26 01:40  9 (1 run)\n"
           "13/12/26 01:35  +++ (1 run)\n"
           "13/12/26 01:34  Error (1 run)\n"
           "13/12/26 01:33  +++ (1 run)\n"
           "13/12/26 01:32  Error (1 run)\n"
           "+4 since 01:29";
}

void TestHistoryText::toolTips()
{
    QFETCH(QList<Stretch>, stretches);
    QFETCH(QString, text);
    QCOMPARE(history::toolTipText(stretches, kNow, kLocale, kZone), text);
}

// A field holding a comma or a quote is wrapped in quotes, with each inner quote doubled. Times
// are local with no zone, every line ends in CRLF, and the status has no column. For example,
// 1,234 is written as "1,234".
void TestHistoryText::csvQuotesWhatNeedsIt()
{
    const QList<Stretch> stretches = {
        stretch("2026-12-13T00:30:00Z", "2026-12-13T00:30:00Z", 1,
                "Error|429|say \"slow\", please"),
        stretch("2026-12-13T00:15:17Z", "2026-12-13T00:20:00Z", 2, "1,234"),
    };
    QCOMPARE(history::csv(stretches, kZone),
             QStringLiteral("From,To,Runs,Result,Reason\r\n"
                            "2026-12-13 01:30:00,2026-12-13 01:30:00,1,Error,"
                            "\"say \"\"slow\"\", please\"\r\n"
                            "2026-12-13 01:15:17,2026-12-13 01:20:00,2,\"1,234\",\r\n"));
}

void TestHistoryText::chartPoints_data()
{
    QTest::addColumn<QList<Stretch>>("stretches");
    QTest::addColumn<QList<QPointF>>("steps");
    QTest::addColumn<QList<QPointF>>("failures");
    QTest::addColumn<double>("highest");

    // Converts a UTC text time to milliseconds since the epoch as a double, which is how the
    // expected points carry x.
    const auto ms = [](const char* t) { return double(utc(t).toMSecsSinceEpoch()); };
    QTest::newRow("no history") << QList<Stretch>{} << QList<QPointF>{} << QList<QPointF>{} << 0.0;
    // Steps run oldest first. Each count holds its value from its first run until the next count
    // begins, where the line jumps, and the newest count ends at its own last run. A failure adds
    // a mark at height 0 and leaves the line unbroken. In this row, 14 holds from 00:01 to 00:15
    // and then 17 runs to 00:43.
    QTest::newRow("counts hold until the next count, across failures")
        << QList<Stretch>{kTooMany, k17, k14}
        << QList<QPointF>{{ms("2026-12-13T00:01:00Z"), 14},
                          {ms("2026-12-13T00:15:00Z"), 14},
                          {ms("2026-12-13T00:15:00Z"), 17},
                          {ms("2026-12-13T00:43:00Z"), 17}}
        << QList<QPointF>{{ms("2026-12-13T00:44:00Z"), 0}} << 17.0;
    // A failing stretch of three runs over ten minutes gets a mark at each end. A count stretch of
    // one run still gives two points at the same time.
    QTest::newRow("a failing stretch marks its first and latest run")
        << QList<Stretch>{stretch("2026-12-13T00:20:00Z", "2026-12-13T00:30:00Z", 3, "Error"),
                          stretch("2026-12-13T00:10:00Z", "2026-12-13T00:10:00Z", 1, "1,234")}
        << QList<QPointF>{{ms("2026-12-13T00:10:00Z"), 1234}, {ms("2026-12-13T00:10:00Z"), 1234}}
        << QList<QPointF>{{ms("2026-12-13T00:20:00Z"), 0}, {ms("2026-12-13T00:30:00Z"), 0}}
        << 1234.0;
}

void TestHistoryText::chartPoints()
{
    QFETCH(QList<Stretch>, stretches);
    QFETCH(QList<QPointF>, steps);
    QFETCH(QList<QPointF>, failures);
    QFETCH(double, highest);
    const history::ChartPoints points = history::chartPoints(stretches, kLocale);
    QCOMPARE(points.steps, steps);
    QCOMPARE(points.failures, failures);
    QCOMPARE(points.highest, highest);
    // The list is newest first, so earliest comes from the last stretch's first run and latest
    // from the first stretch's last run.
    if (!stretches.isEmpty()) {
        QCOMPARE(points.earliest, stretches.last().firstRun.toMSecsSinceEpoch());
        QCOMPARE(points.latest, stretches.first().lastRun.toMSecsSinceEpoch());
    }
}

void TestHistoryText::bucketsKeepSpikesAndDips()
{
    // A week of runs a minute apart, each a new count between 100 and 109, with one run of 10,000
    // and one of 0 among them, and a failure every hour.
    const qint64 minute = 60 * 1000;
    const qint64 start = utc("2026-12-01T00:00:00Z").toMSecsSinceEpoch();
    // 10080 runs a minute apart. Every run with i % 60 == 59 fails, 168 in all. The spike at 4321
    // and the dip at 8765 both fall on counts, since their remainders are 1 and 5.
    const int runs = 7 * 24 * 60;
    QList<history::ChartPiece> pieces;
    for (int i = 0; i < runs; ++i) {
        history::ChartPiece p;
        p.first = p.last = start + i * minute;
        if (i % 60 == 59) {
            p.failures = 1;
            p.firstFailure = p.first;
        } else {
            const double value = i == 4321 ? 10000 : i == 8765 ? 0 : 100 + i % 10;
            p.low = p.high = p.closing = value;
        }
        pieces << p;
    }
    const int buckets = 250;
    const history::TimeSpan span = history::timeSpan(start, pieces.last().last);
    // Each bucket is a 250th of the span, counted from span.from.
    history::ChartBuilder builder(span.from, (span.to - span.from) / buckets);
    for (const history::ChartPiece& p : pieces)
        builder.add(p);
    const history::ChartPoints points = builder.points();

    // At most four points a bucket, and one failure mark.
    QVERIFY2(points.steps.size() <= 4 * buckets + 1,
             qPrintable(QString::number(points.steps.size())));
    // Against 168 hourly failures, a lower bound of 125 marks means most failures keep a mark of
    // their own after bucketing.
    QVERIFY(points.failures.size() <= buckets + 1);
    QVERIFY(points.failures.size() >= buckets / 2);
    double highest = 0;
    double lowest = 1e9;
    // The step x values must never go backwards. The same loop collects the highest and lowest y.
    for (int i = 0; i < points.steps.size(); ++i) {
        const QPointF& p = points.steps.at(i);
        if (i > 0)
            QVERIFY(p.x() >= points.steps.at(i - 1).x());
        if (p.y() > highest)
            highest = p.y();
        lowest = std::min(lowest, p.y());
    }
    // A single run of 10,000 and one of 0 still show, near where they were.
    QCOMPARE(highest, 10000.0);
    QCOMPARE(lowest, 0.0);
    // Returns the x of the first step at the given height.
    const auto at = [&](double y) {
        return std::find_if(points.steps.begin(), points.steps.end(),
                            [&](const QPointF& p) { return p.y() == y; })
            ->x();
    };
    const double bucket = double(builder.bucketMs());
    // Bucketing may move the spike and the dip, but by no more than one bucket width from their
    // own runs.
    QVERIFY(std::abs(at(10000) - double(start + 4321 * minute)) <= bucket);
    QVERIFY(std::abs(at(0) - double(start + 8765 * minute)) <= bucket);
    QCOMPARE(points.highest, 10000.0);
    // The line ends with the latest count at its latest run.
    const int lastCount = runs - 1 - (runs % 60 == 0 ? 1 : 0);
    QCOMPARE(points.steps.last(),
             QPointF(double(start + lastCount * minute), double(100 + lastCount % 10)));
}

void TestHistoryText::aGrownLatestStretchMovesTheEnd_data()
{
    QTest::addColumn<qint64>("bucketMs");
    QTest::newRow("every stretch") << qint64(0);
    QTest::newRow("buckets of an hour") << qint64(3600 * 1000);
}

// Building step by step and then replacing the last piece after its stretch grew must give the
// same points as one build from the final stretches. This must hold both with a bucketMs of 0 and
// with hour-long buckets.
void TestHistoryText::aGrownLatestStretchMovesTheEnd()
{
    QFETCH(qint64, bucketMs);
    const qint64 origin = utc("2026-12-13T00:00:00Z").toMSecsSinceEpoch();
    const QList<Stretch> before{stretch("2026-12-13T00:50:00Z", "2026-12-13T00:50:00Z", 1, "Error"),
                                k17, k14};
    // The failure ran on until 01:40, then a count of 20 began.
    Stretch grown = before.first();
    grown.lastRun = utc("2026-12-13T01:40:00Z");
    const Stretch k20 = stretch("2026-12-13T01:41:00Z", "2026-12-13T01:41:00Z", 1, "20");

    history::ChartBuilder step(origin, bucketMs);
    // before is newest first, so it is walked in reverse to add pieces oldest first.
    for (auto s = before.crbegin(); s != before.crend(); ++s)
        step.add(history::chartPiece(*s, kLocale));
    // Swaps the failure's piece, which ended at 00:50, for the grown one ending at 01:40, before
    // the newer count of 20 is added.
    step.replaceLast(history::chartPiece(grown, kLocale));
    step.add(history::chartPiece(k20, kLocale));

    history::ChartBuilder whole(origin, bucketMs);
    // The same stretches oldest first, with the grown failure in place of the original one.
    for (const Stretch& s : {k14, k17, grown, k20})
        whole.add(history::chartPiece(s, kLocale));
    const history::ChartPoints a = step.points();
    const history::ChartPoints b = whole.points();
    QCOMPARE(a.steps, b.steps);
    QCOMPARE(a.failures, b.failures);
    QCOMPARE(a.latest, k20.lastRun.toMSecsSinceEpoch());
    QCOMPARE(a.steps.last(), QPointF(k20.lastRun.toMSecsSinceEpoch(), 20));
    // With a bucketMs of 0, the last failure mark sits at the grown stretch's last run, so the
    // replacement moved the end of that piece.
    if (bucketMs == 0)
        QCOMPARE(a.failures.last(), QPointF(grown.lastRun.toMSecsSinceEpoch(), 0));
}

QTEST_GUILESS_MAIN(TestHistoryText)

#include "tst_historytext.moc"
