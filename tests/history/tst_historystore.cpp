#include "history/historystore.h"

#include <QFileInfo>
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

QTEST_GUILESS_MAIN(TestHistoryStore)

#include "tst_historystore.moc"
