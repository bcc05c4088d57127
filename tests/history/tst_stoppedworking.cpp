// A search that stops working: the rule over its runs in a row, kept in the history file, told once
// and again only after it has worked.
#include "history/historystore.h"
#include "history/stopped.h"
#include "tests/history/otherprogram.h"
#include "tests/history/storefixture.h"

#include <QStandardPaths>
#include <QTest>

using namespace storefixture;

namespace {

// Fixed locale for the run, so the day and month words in the stopped text come out the same on
// every machine; initTestCase also makes it the default.
const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);
// The one address most tests feed runs for; each address keeps its own run of failures, as
// eachAddressOnItsOwn shows.
const QString kLamps = QStringLiteral("http://h/lamps");

// "25:Error||no count on the page": the run's hour after the start, then its outcome.
struct Step {
    double hours;
    FetchOutcome outcome;
};

// Splits at the first colon only, so the outcome text after it may hold further colons; the hour
// may have a fraction, as in the eighty-stretch row.
Step stepOf(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    return {text.left(colon).toDouble(), outcome(text.mid(colon + 1))};
}

// One mark a run: "." nothing, "S" the search has just stopped working (told), "s" it still has
// (not told again), "W" it works again.
QString markOf(const HistoryStore::Working& w)
{
    // before is the stopped state ahead of the run and after is the state once the run is noted;
    // the mark depends only on which of the two are set.
    if (!w.before && w.after)
        return "S";
    if (w.before && w.after)
        return "s";
    if (w.before && !w.after)
        return "W";
    return ".";
}

} // namespace

class TestStoppedWorking : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-only locations, so no run touches the user's own
        // history.
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(kLocale);
    }
    void theRuleOverRunsInARow_data();
    void theRuleOverRunsInARow();
    void sinceTheFirstFailureWithTheLatestReason();
    void keptInTheFileAndClearedByARunThatWorks();
    void eachAddressOnItsOwn();
    void keptForTheNextWriteWhileAnotherProgramHoldsTheFile();
    void aStoreSwitchedOffTellsNothing();
    void texts_data();
    void texts();
};

void TestStoppedWorking::theRuleOverRunsInARow_data()
{
    // After the last step: the hour of the first failure of the search that stopped working, or
    // -1 for one that works.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<double>("since");
    // Failures at 0, 12 and 24 are the first that stop: the third is three failures spanning a
    // full day from hour 0.
    QTest::newRow("three failures a day apart")
        << QStringList{"0:Error", "12:Error", "24:Error"} << "..S" << 0.0;
    // Later failures while already stopped give s, never a second S, and since stays at the first
    // failure.
    QTest::newRow("told once") << QStringList{"0:Error", "12:Error", "24:Error", "36:Error",
                                              "48:Error"}
                               << "..Sss" << 0.0;
    // Two failures fall short however far apart; a third is needed as well as a full day.
    QTest::newRow("two failures days apart are too few")
        << QStringList{"0:Error", "72:Error"} << ".." << -1.0;
    QTest::newRow("failures within a day are too short, until a day after the first")
        << QStringList{"0:Error", "1:Error", "2:Error", "23:Error", "24:Error"} << "....S" << 0.0;
    // An empty outcome, a connection failure and an HTTP error all count as failures; the third,
    // at hour 30, is more than a day after hour 0.
    QTest::newRow("no result is a failure")
        << QStringList{"0:", "12:|none|connection refused", "30:Error|503|HTTP 503"} << "..S"
        << 0.0;
    // +++ at hour 12 restarts the count, so failures at 24, 36 and 47 span 23 hours, one short of
    // a day.
    QTest::newRow("+++ is a result")
        << QStringList{"0:Error", "12:+++", "24:Error", "36:Error", "47:Error"} << "....." << -1.0;
    // The count at hour 10 restarts it: 11 to 34 is 23 hours.
    QTest::newRow("a count ends the failures before it")
        << QStringList{"0:Error", "10:17", "11:Error", "20:Error", "34:Error"} << "....." << -1.0;
    // After W at hour 30 the count starts afresh at 31: hour 54 is 23 hours on and not enough,
    // hour 55 is 24 and tells again, with since at 31.
    QTest::newRow("works again, then told again only once the rule holds anew")
        << QStringList{"0:Error",  "12:Error", "24:Error", "30:17",
                       "31:Error", "40:Error", "54:Error", "55:Error"}
        << "..SW...S" << 31.0;
    // A count of 0 is a result, so it ends the stop.
    QTest::newRow("a count of 0 works")
        << QStringList{"0:Error", "12:Error", "24:Error", "25:0"} << "..SW" << -1.0;
    // With no run that ever worked, the first failure at hour 0 starts the count; hour 26 gives
    // three failures over a day.
    QTest::newRow("a search that never worked")
        << QStringList{"0:|none|connection refused", "1:|none|connection refused",
                       "26:|none|connection refused"}
        << "..S" << 0.0;
    // More stretches of changing failures than one read of the file holds, before the day is up.
    QStringList changing{"0:3"};
    QString marks = ".";
    for (int i = 1; i <= 80; ++i) {
        // The HTTP code alternates between 501 and 500 as i goes odd and even, at hours 0.01 to
        // 0.80, so no two failures in a row are alike.
        changing << QStringLiteral("%1:Error|%2|HTTP %2").arg(i * 0.01).arg(500 + i % 2);
        marks += ".";
    }
    // After the count at hour 0 the first failure is at 0.01, so only this run at 24.01, a day
    // later, is S, and since is 0.01.
    changing << "24.01:Error";
    marks += "S";
    QTest::newRow("eighty stretches of changing failures") << changing << marks << 0.01;
}

void TestStoppedWorking::theRuleOverRunsInARow()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, marks);
    QFETCH(double, since);
    Store s;
    QString got;
    for (const QString& text : std::as_const(steps)) {
        const Step step = stepOf(text);
        // Hours become whole seconds after kStart, set before record and noteWorking so both
        // belong to this run's time.
        s.now = kStart.addSecs(qint64(step.hours * 3600));
        // noteWorking judges from the runs the store holds, as the held-file test shows, so record
        // comes first.
        QVERIFY(s.store.record(kLamps, "Lamps", step.outcome));
        got += markOf(s.store.noteWorking(kLamps, step.outcome));
    }
    QCOMPARE(got, marks);
    const std::optional<history::Stopped> stopped = s.store.stopped(kLamps);
    // -1 in the since column means the search works at the end, so no Stopped is expected.
    QCOMPARE(stopped.has_value(), since >= 0);
    if (stopped)
        QCOMPARE(stopped->since, kStart.addSecs(qint64(since * 3600)));
}

void TestStoppedWorking::sinceTheFirstFailureWithTheLatestReason()
{
    // The count at hour 0 is the last working run; failures from hour 2 to hour 30 span 28 hours,
    // so since is the first failure's time and reason is the last failure's text.
    Store s;
    const QStringList steps{"0:17", "2:Error|503|HTTP 503 Service Unavailable",
                            "9:|none|connection refused", "30:Error|200|no count on the page"};
    HistoryStore::Working last;
    for (const QString& text : steps) {
        const Step step = stepOf(text);
        s.now = kStart.addSecs(qint64(step.hours * 3600));
        s.store.record(kLamps, "Lamps", step.outcome);
        last = s.store.noteWorking(kLamps, step.outcome);
    }
    QVERIFY(!last.before);
    QVERIFY(last.after);
    QCOMPARE(last.after->since, kStart.addSecs(2 * 3600));
    QCOMPARE(last.after->reason, "no count on the page");
}

void TestStoppedWorking::keptInTheFileAndClearedByARunThatWorks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    QDateTime now = kStart;
    // now is captured by reference and each store's clock returns it, so setting it here moves the
    // time that every open store sees.
    const auto run = [&](HistoryStore& store, qint64 hours, const QString& text) {
        now = kStart.addSecs(hours * 3600);
        store.record(kLamps, "Lamps", outcome(text));
        return store.noteWorking(kLamps, outcome(text));
    };
    {
        // Each store lives in its own scope, so it is closed before the next session opens the
        // same file.
        HistoryStore store(path, [&] { return now; });
        run(store, 0, "Error");
        run(store, 12, "Error");
        QVERIFY(run(store, 24, "Error").after);
    }
    {
        // Another session of the program knows, and doesn't tell again.
        HistoryStore store(path, [&] { return now; });
        QCOMPARE(store.stopped(kLamps), (history::Stopped{kStart, "Error"}));
        QCOMPARE(store.stoppedAddresses(), QSet<QString>{kLamps});
        // At hour 30 the stop is already known from the file, so the mark is s, not S.
        QCOMPARE(markOf(run(store, 30, "Error")), "s");
        QCOMPARE(markOf(run(store, 31, "+++")), "W");
    }
    // A third session reads back the W from hour 31: the stop is gone from the file too.
    HistoryStore store(path, [&] { return now; });
    QVERIFY(!store.stopped(kLamps));
    QVERIFY(store.stoppedAddresses().isEmpty());
}

void TestStoppedWorking::eachAddressOnItsOwn()
{
    Store s;
    const QString radios = "http://h/radios";
    for (int hour : {0, 12, 24}) {
        s.now = kStart.addSecs(hour * 3600);
        s.store.record(kLamps, "Lamps", outcome("Error"));
        s.store.noteWorking(kLamps, outcome("Error"));
        // Radios works at hour 12, so only its failure at 24 follows that count, while Lamps fails
        // at all three hours.
        s.store.record(radios, "Radios", outcome(hour == 12 ? "5" : "Error"));
        s.store.noteWorking(radios, outcome(hour == 12 ? "5" : "Error"));
    }
    QVERIFY(s.store.stopped(kLamps));
    QVERIFY(!s.store.stopped(radios));
    QCOMPARE(s.store.stoppedAddresses(), QSet<QString>{kLamps});
}

void TestStoppedWorking::keptForTheNextWriteWhileAnotherProgramHoldsTheFile()
{
    Store s;
    s.store.record(kLamps, "Lamps", outcome("Error"));
    s.now = kStart.addSecs(12 * 3600);
    s.store.record(kLamps, "Lamps", outcome("Error"));
    OtherProgram other(s.path());
    {
        // While the other program holds the write lock, record cannot write the history file.
        QVERIFY(other.holdWriteLock());
        s.now = kStart.addSecs(24 * 3600);
        // The run waits for the file: the failures the file holds are too few yet.
        QVERIFY(!s.store.record(kLamps, "Lamps", outcome("Error")));
        QVERIFY(!s.store.noteWorking(kLamps, outcome("Error")).after);
        QVERIFY(other.release());
    }
    s.now = kStart.addSecs(25 * 3600);
    // With the lock released record writes again; failures at 0, 12 and 25 alone span 25 hours, so
    // the rule holds and the mark is S.
    QVERIFY(s.store.record(kLamps, "Lamps", outcome("Error")));
    QCOMPARE(markOf(s.store.noteWorking(kLamps, outcome("Error"))), "S");
    QVERIFY(other.holdWriteLock());
    // A run that works, kept while the file is held, is the latest word already.
    s.now = kStart.addSecs(26 * 3600);
    s.store.record(kLamps, "Lamps", outcome("4"));
    QCOMPARE(markOf(s.store.noteWorking(kLamps, outcome("4"))), "W");
    // waiting counts runs held for a later write; the working run is among them, yet stopped and
    // stoppedAddresses already answer from it.
    QVERIFY(s.store.waiting() > 0);
    QVERIFY(!s.store.stopped(kLamps));
    QVERIFY(s.store.stoppedAddresses().isEmpty());
    QVERIFY(other.release());
    s.now = kStart.addSecs(27 * 3600);
    // The first record after release writes what waited, so waiting drops to 0 and Lamps still
    // reads as working.
    QVERIFY(s.store.record(kLamps, "Lamps", outcome("4")));
    QCOMPARE(s.store.waiting(), 0);
    QVERIFY(!s.store.stopped(kLamps));
}

void TestStoppedWorking::aStoreSwitchedOffTellsNothing()
{
    Store s;
    // Switched off before any run, the store makes no file, and noteWorking reports no stop in
    // either field.
    s.store.setEnabled(false);
    for (int hour : {0, 12, 24, 36}) {
        s.now = kStart.addSecs(hour * 3600);
        s.store.record(kLamps, "Lamps", outcome("Error"));
        QCOMPARE(markOf(s.store.noteWorking(kLamps, outcome("Error"))), ".");
    }
    QVERIFY(!QFile::exists(s.path()));
}

void TestStoppedWorking::texts_data()
{
    QTest::addColumn<QDateTime>("since");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    // Two days after since is still the same year, so the text leaves the year out; thirty days
    // after is the next year, so it is written.
    const QDateTime since(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC);
    QTest::newRow("this year") << since << since.addDays(2)
                               << "Lamps has not worked since 12 Dec 14:05: no count on the page";
    QTest::newRow("last year") << since << since.addDays(30)
                               << "Lamps has not worked since 12 Dec 2026 14:05: no count on the "
                                  "page";
}

void TestStoppedWorking::texts()
{
    QFETCH(QDateTime, since);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    const QTimeZone utc = QTimeZone::utc();
    // Zone and locale are passed in as UTC and kLocale, so the text does not depend on the
    // machine's settings.
    QCOMPARE(history::stoppedText("Lamps", {since, "no count on the page"}, now, kLocale, utc),
             text);
    // stoppedLine gives an empty string for no names, the bare sentence for one, and a count
    // followed by the names in order for more.
    QCOMPARE(history::stoppedLine({}), QString());
    QCOMPARE(history::stoppedLine({"Lamps"}), "Lamps has stopped working");
    QCOMPARE(history::stoppedLine({"Lamps", "Radios"}),
             "2 searches have stopped working: Lamps, Radios");
}

QTEST_MAIN(TestStoppedWorking)
#include "tst_stoppedworking.moc"
