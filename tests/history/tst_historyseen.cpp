/*
 * Tests how the history store keeps a seen count for each address and reports how many results are
 * new since the user looked. Each newSinceYouLooked row replays its steps two ways: against a real
 * HistoryStore on a temporary SQLite file, and against the in-memory Rules model. Both must give
 * the expected new count after every step. The other tests check three things: that seen counts
 * last and can be read by a second store, that pauses are kept by address and wait while another
 * program holds the write lock, and how new-since text, notices and tooltips are written in the UK
 * English locale.
 */
#include "history/historystore.h"
#include "history/historytext.h"
#include "history/seen.h"
#include "runs/fetchoutcome.h"
#include "runs/outcome.h"
#include "tests/history/otherprogram.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixed UTC start for every clock lambda here; newSinceYouLooked moves it on 60 seconds per step.
const QDateTime kStart(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC);
// UK English, so "1,200" parses as 1200 and times read like "12 Dec 14:05"; initTestCase also
// makes it the default locale.
const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);

// The same rules kept in memory: what a window would decide from the results alone.
struct Rules {
    // The count last taken as seen and when; empty until a run gives a number.
    std::optional<history::Seen> seen;
    // The last result that parsed as a number; a failed or non-numeric result leaves it as it was.
    std::optional<double> latest;

    // The new seen value comes from seenAfterRun, given the previous one, so a first count becomes
    // seen.
    void run(const QString& result, const QDateTime& at)
    {
        seen = history::seenAfterRun(seen, result, at, kLocale);
        if (const std::optional<double> value = numericValue(result, kLocale))
            latest = value;
    }
    // With no number yet there is nothing to see, so a look before the first count leaves seen
    // empty.
    void look(const QDateTime& at)
    {
        if (latest)
            seen = history::Seen{*latest, at};
    }
    // newSince gives nullopt when nothing is new, which counts here as 0.
    double fresh() const
    {
        const std::optional<history::NewSince> n = history::newSince(latest, seen);
        return n ? n->count : 0;
    }
};

} // namespace

class TestHistorySeen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Keeps QStandardPaths away from the real user's folders during the test.
        QStandardPaths::setTestModeEnabled(true);
        // Code that uses the default locale then parses and formats the same way kLocale does.
        QLocale::setDefault(kLocale);
    }
    void newSinceYouLooked_data();
    void newSinceYouLooked();
    void theSeenTableHoldsTheAddressesCounts();
    void pausesAreKeptByAddress();
    void newSinceText_data();
    void newSinceText();
};

void TestHistorySeen::newSinceYouLooked_data()
{
    // Each step is a run's result, "look" (the user opens the results), or "address" (the search's
    // address is edited); after each, how many are new.
    QTest::addColumn<QStringList>("steps");
    // One value per step: how many are new after that step.
    QTest::addColumn<QList<double>>("fresh");
    QTest::newRow("the first count is seen; a rise is new")
        << QStringList{"12", "15", "17"} << QList<double>{0, 3, 5};
    QTest::newRow("a look makes it seen")
        << QStringList{"12", "15", "look", "15", "16"} << QList<double>{0, 3, 0, 0, 1};
    // Trace: 12 is seen; 10 gives 0; 14 gives 14−12=2; 9 gives 0; 12 gives 12−12=0, because the
    // fall to 9 did not lower the seen count.
    QTest::newRow("a fall then a rise counts from the seen count, not the low point")
        << QStringList{"12", "10", "14", "9", "12"} << QList<double>{0, 0, 2, 0, 0};
    QTest::newRow("a look at a fall sees the fall")
        << QStringList{"12", "10", "look", "14"} << QList<double>{0, 0, 0, 4};
    // Trace: 15 gives 3; "Error", "+++", "" and "New" are not numbers, so it stays 3; 15 stays 3;
    // 11 is below the seen 12, so 0; the last "Error" keeps 0.
    QTest::newRow("results that are no count leave new as it was")
        << QStringList{"12", "15", "Error", "+++", "", "New", "15", "11", "Error"}
        << QList<double>{0, 3, 3, 3, 3, 3, 3, 0, 0};
    QTest::newRow("no count before the first count")
        << QStringList{"Error", "+++", "look", "7", "9"} << QList<double>{0, 0, 0, 0, 2};
    QTest::newRow("a look after a failure sees the latest count")
        << QStringList{"12", "15", "Error", "look", "16"} << QList<double>{0, 3, 3, 0, 1};
    // "1,200" is read as 1200, so "1,234.0" gives 34.
    QTest::newRow("counts in the locale's writing")
        << QStringList{"1,200", "1,234.0"} << QList<double>{0, 34};
    // "address" appends "&silver", so the store sees an address with no history and the model is
    // reset; the next 15 becomes the seen count and 18 gives 3.
    QTest::newRow("a changed address starts afresh")
        << QStringList{"12", "15", "address", "15", "18"} << QList<double>{0, 3, 0, 0, 3};
    // "6200+": a page that gives its count as at least 6200.
    QTest::newRow("a count given as at least that many is a count")
        << QStringList{"12", "6200+", "look", "6300+", "Error", "6250"}
        << QList<double>{0, 6188, 0, 100, 100, 50};
    // In both "+" rows the count is taken without its "+": in the row above, 6200 after 12 gives
    // 6188 and 6300 after a look at 6200 gives 100. Here a first "6200+" is seen, so 6250 gives
    // 50, and 6300 after a look at 6250 also gives 50.
    QTest::newRow("a first count given as at least that many is seen")
        << QStringList{"6200+", "6250", "look", "6300+"} << QList<double>{0, 50, 0, 50};
}

void TestHistorySeen::newSinceYouLooked()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<double>, fresh);
    QTemporaryDir dir;
    QDateTime now = kStart;
    // The lambda holds now by reference, so each record and mark is stamped with the step's
    // current time.
    HistoryStore store(dir.filePath("history.sqlite"), [&] { return now; });
    QString address = "http://h/coins";
    Rules rules;
    QList<double> byStore;
    QList<double> byRules;
    for (const QString& step : steps) {
        if (step == u"look") {
            // Store and model mark seen at the same now, so their seen times agree.
            store.markSeen(address);
            rules.look(now);
        } else if (step == u"address") {
            address += "&silver";
            // The model forgets everything; the store needs no reset, because the new address has
            // no rows.
            rules = {};
        } else if (step.endsWith(u'+')) {
            // Only the number is recorded as the result; the "+" is carried by the reason from
            // atLeastReason.
            const QString count = step.chopped(1);
            store.record(address, "Coins", {count, 200, atLeastReason(count)});
            rules.run(count, now);
        } else {
            const bool count = numericValue(step, kLocale).has_value();
            // The outcome is {result, HTTP status, reason}; the reason is empty only when the step
            // parses as a number.
            store.record(address, "Coins", {step, 200, count ? "" : "no count on the page"});
            rules.run(step, now);
        }
        const std::optional<history::NewSince> n = store.newSince(address);
        byStore << (n ? n->count : 0);
        byRules << rules.fresh();
        // Whatever the store reports must hold together: a positive count equal to latest minus
        // the seen count, and the same seen value that seen() returns.
        if (n) {
            QVERIFY(n->count > 0);
            QCOMPARE(n->latest - n->seen.count, n->count);
            QCOMPARE(n->seen, store.seen(address));
        }
        // A minute per step keeps every record at its own time.
        now = now.addSecs(60);
    }
    // The store and the in-memory model must both match the table, so neither can drift from the
    // other.
    QCOMPARE(byStore, fresh);
    QCOMPARE(byRules, fresh);
}

void TestHistorySeen::theSeenTableHoldsTheAddressesCounts()
{
    QTemporaryDir dir;
    QDateTime now = kStart;
    HistoryStore store(dir.filePath("history.sqlite"), [&] { return now; });
    // Nothing is seen before anything is written.
    QCOMPARE(store.seen("http://h/a"), std::nullopt);
    // Setting a seen count creates the file as a run would.
    QVERIFY(store.setSeen("http://h/a", 1234));
    // The clock moves before the later sets, so a's time must change along with its count.
    now = now.addSecs(60);
    QVERIFY(store.setSeen("http://h/b", 2.5));
    QVERIFY(store.setSeen("http://h/a", 15));
    // The second setSeen for a replaced both 1234 and its time.
    QCOMPARE(store.seen("http://h/a"), (history::Seen{15, now}));
    QCOMPARE(store.seen("http://h/b"), (history::Seen{2.5, now}));
    // No count to see: nothing is set.
    QVERIFY(!store.markSeen("http://h/never"));
    QCOMPARE(store.seen("http://h/never"), std::nullopt);

    // Another store on the file reads the same, and so does anyone with SQL.
    HistoryStore other(store.path());
    // This store is made without a clock, yet it reads what the first one wrote.
    QCOMPARE(other.seen("http://h/a")->count, 15.0);
}

// A pause belongs to the address, outlives the store and waits, as runs do, while another program
// holds the file.
void TestHistorySeen::pausesAreKeptByAddress()
{
    QTemporaryDir dir;
    // The clock never moves, since this test checks no times.
    HistoryStore store(dir.filePath("history.sqlite"), [] { return kStart; });
    QVERIFY(store.setSeen("http://h/a", 1));
    // Until something is paused, the file stays as an earlier version would have it.
    QVERIFY(store.setPaused("http://h/a", false));
    QVERIFY(!store.isPaused("http://h/a"));
    // sqlite_master has no table named paused, as the second program sees it.
    QCOMPARE(
        OtherProgram(store.path()).column("SELECT name FROM sqlite_master WHERE name = 'paused'"),
        QStringList());
    QVERIFY(store.setPaused("http://h/a", true));
    // Setting the same pause twice still returns true.
    QVERIFY(store.setPaused("http://h/a", true));
    QVERIFY(store.isPaused("http://h/a"));
    QVERIFY(!store.isPaused("http://h/b"));
    // A fresh store on the same file reads the pause.
    QVERIFY(HistoryStore(store.path()).isPaused("http://h/a"));

    auto other = std::make_unique<OtherProgram>(store.path());
    QVERIFY(other->holdWriteLock());
    // With the write lock held, both writes return false, yet isPaused reports the requested state
    // at once.
    QVERIFY(!store.setPaused("http://h/b", true));
    QVERIFY(!store.setPaused("http://h/a", false));
    QVERIFY(store.isPaused("http://h/b"));
    QVERIFY(!store.isPaused("http://h/a"));
    QVERIFY(other->release());
    other.reset();
    // This write after the lock has gone also writes the kept pause changes, as the later store
    // shows.
    QVERIFY(store.setPaused("http://h/c", false));
    HistoryStore later(store.path());
    QVERIFY(!later.isPaused("http://h/a"));
    QVERIFY(later.isPaused("http://h/b"));
    QVERIFY(!later.isPaused("http://h/c"));
}

void TestHistorySeen::newSinceText_data()
{
    QTest::addColumn<double>("fresh");
    QTest::addColumn<double>("latest");
    QTest::addColumn<QDateTime>("seenAt");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notice");
    // The same now is used by newSinceText when it formats the rows.
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 30), Qt::UTC);
    // A seen time in the same year as now leaves out the year; the next row's earlier year shows
    // it.
    QTest::newRow("this year") << 3.0 << 15.0
                               << QDateTime(QDate(2026, 12, 12), QTime(14, 5), Qt::UTC)
                               << "3 new since you looked (15 in all, seen 12 Dec 14:05)"
                               << "3 new since you looked, 15 in all";
    QTest::newRow("last year") << 1.0 << 2.0 << QDateTime(QDate(2025, 1, 2), QTime(8, 0), Qt::UTC)
                               << "1 new since you looked (2 in all, seen 2 Jan 2025 08:00)"
                               << "1 new since you looked, 2 in all";
    // Counts are grouped in the locale's way: 1,200 and 13,000.
    QTest::newRow("grouped") << 1200.0 << 13000.0
                             << QDateTime(QDate(2026, 3, 1), QTime(23, 59), Qt::UTC)
                             << "1,200 new since you looked (13,000 in all, seen 1 Mar 23:59)"
                             << "1,200 new since you looked, 13,000 in all";
    // Counts that are fractions keep their fraction.
    QTest::newRow("fractions") << 0.5 << 2.5 << QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)
                               << "0.5 new since you looked (2.5 in all, seen 1 Mar 00:00)"
                               << "0.5 new since you looked, 2.5 in all";
}

void TestHistorySeen::newSinceText()
{
    QFETCH(double, fresh);
    QFETCH(double, latest);
    QFETCH(QDateTime, seenAt);
    QFETCH(QString, text);
    QFETCH(QString, notice);
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 30), Qt::UTC);
    const QTimeZone utc = QTimeZone::utc();
    // The seen count is worked out as latest minus fresh, e.g. 15−3 = 12, seen at seenAt.
    const history::NewSince n{fresh, latest, {latest - fresh, seenAt}};
    QCOMPARE(history::newSinceText(n, now, kLocale, utc), text);
    QCOMPARE(history::newSinceNoticeText(n, kLocale), notice);

    // The tooltip of a new search begins with it; of one that isn't new, it doesn't.
    Stretch s;
    // One run a minute before now.
    s.firstRun = s.lastRun = now.addSecs(-60);
    s.runs = 1;
    // The result is latest written in the locale, e.g. "13,000".
    s.outcome.result = kLocale.toString(qint64(latest));
    // The tooltip with no new-since line, which the next two checks compare against.
    const QString rest = history::toolTipText({s}, now, kLocale, utc);
    // With a NewSince the tooltip is its text, a newline, then the usual tooltip.
    QCOMPARE(history::toolTipText({s}, n, now, kLocale, utc), text + '\n' + rest);
    QCOMPARE(history::toolTipText({s}, std::nullopt, now, kLocale, utc), rest);
}

// A main function without a GUI application, running every private slot of TestHistorySeen.
QTEST_GUILESS_MAIN(TestHistorySeen)

#include "tst_historyseen.moc"
