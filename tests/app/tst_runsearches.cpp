// Execute and Execute All: the outcome, icon and alert of each row, through the scripted client.
#include "mainwindowfixture.h"

#include <QStandardPaths>
#include <QTest>

namespace {

// Builds the smallest body the runs read a count from. The count is the quoted value assigned to
// searchResultTotal, so page("12") yields a page whose result reads "12".
QByteArray page(const QByteArray& count)
{
    return "<html>var searchResultTotal = \"" + count + "\";</html>";
}

// Carries both the too-many text and a count of 9. The outcome table expects "+++" for it, so the
// too-many text decides the result over the count.
const QByteArray kTooMany = "<p>Your search would return too many items</p>"
                            "var searchResultTotal = \"9\";";

} // namespace

// Registering RowIcon lets it serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(RowIcon)

class TestRunSearches : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps QStandardPaths out of the user's real folders. The US English locale fixes
    // the number grouping that results such as "1,234" are compared against.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void outcome_data();
    void outcome();
    void outcomeGoesToTheRowTakenAtTheStart();
    void rowDeletedDuringItsFetch();
    void executeAllRunsEveryRowInOrder();
};

void TestRunSearches::outcome_data()
{
    QTest::addColumn<QByteArray>("body"); // empty: the address fails to open
    QTest::addColumn<bool>("alertMark");
    QTest::addColumn<QString>("result");
    QTest::addColumn<RowIcon>("icon");
    QTest::addColumn<int>("sounds");

    // Each row gives the page body, whether the stored address ends in the alert mark, and the
    // expected result text, icon and number of sounds played.
    QTest::newRow("12 with alert mark") << page("12") << true << "12" << RowIcon::Alert << 1;
    QTest::newRow("12 without mark") << page("12") << false << "12" << RowIcon::Matches << 0;
    QTest::newRow("0 with alert mark") << page("0") << true << "0" << RowIcon::Plain << 0;
    QTest::newRow("thousands separator")
        << page("1,234") << false << "1,234" << RowIcon::Matches << 0;
    // Below one whole item, yet rounding to an alert count of 1: the alert still sounds.
    QTest::newRow("0.6 with alert mark") << page("0.6") << true << "0.6" << RowIcon::Alert << 1;
    QTest::newRow("too many") << kTooMany << true << "+++" << RowIcon::Plain << 0;
    QTest::newRow("no count") << QByteArray("<html>nothing</html>") << true << "Error"
                              << RowIcon::Plain << 0;
    // An empty body leaves the address out of the client's pages, so the open fails and the result
    // stays blank.
    QTest::newRow("fails to open") << QByteArray() << true << "" << RowIcon::Plain << 0;
    // A count wider than 32 bits is written back as its own text and still alerts once.
    QTest::newRow("count beyond 32 bits")
        << page("99999999999") << true << "99999999999" << RowIcon::Alert << 1;
}

void TestRunSearches::outcome()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, alertMark);
    QFETCH(QString, result);
    QFETCH(RowIcon, icon);
    QFETCH(int, sounds);

    const QByteArray stored = QByteArray("http://h/?q=old coin") + (alertMark ? " " : "");
    const QByteArray list = "Coins\r\nNew\r\nNew\r\n" + stored + "\r\n";
    Fixture f(list, true);
    if (!body.isEmpty())
        f.client.pages.insert("http://h/?q=old+coin", body);
    // timeText fixes the stamp the run writes into the row's last-run field, which is checked
    // after the run.
    f.services.timeText = "1/2/27 3:04:05 PM";
    frmMain& w = f.open();
    f.select(0);
    // The sound plays before the row shows the alert.
    f.services.onSound = [&] { QVERIFY(f.row(0).icon != RowIcon::Alert); };
    w.ExecuteSelected();

    QCOMPARE(f.client.opened, QList<QByteArray>{"http://h/?q=old+coin"});
    QCOMPARE(f.row(0).lastRun, QStringLiteral("1/2/27 3:04:05 PM"));
    QCOMPARE(f.row(0).result, result);
    QCOMPARE(f.row(0).icon, icon);
    // QStringList(sounds, "SOUND.WAV") holds that many copies of the name, so 0 expects no sound
    // and 1 expects exactly one.
    QCOMPARE(f.services.sounds, QStringList(sounds, "SOUND.WAV"));
    // A run ends by pumping events, so PumpEvents is the last service call logged.
    QCOMPARE(f.services.log.last(), QStringLiteral("PumpEvents"));
    // A run writes nothing to the file.
    QCOMPARE(f.fileBytes(), list);
}

void TestRunSearches::outcomeGoesToTheRowTakenAtTheStart()
{
    Fixture f("a\r\nNew\r\nNew\r\nhttp://a/\r\nb\r\nNew\r\nNew\r\nhttp://b/\r\n", true);
    f.client.pages.insert("http://a/", page("5"));
    frmMain& w = f.open();
    f.select(0);
    // onRead fires while the page is being read. Moving the selection to row 1 there checks that
    // the outcome still lands in row 0, the row selected when the run began.
    f.client.onRead = [&](const QByteArray&, int) { f.select(1); };
    w.ExecuteSelected();
    QCOMPARE(f.row(0).result, QStringLiteral("5"));
    QCOMPARE(f.row(1).result, QStringLiteral("New"));
    QCOMPARE(f.selected(), 1);
}

void TestRunSearches::rowDeletedDuringItsFetch()
{
    // Row a's address carries the alert mark, so a count of 5 would play a sound if its outcome
    // were written anywhere.
    Fixture f("a\r\nNew\r\nNew\r\nhttp://a/ \r\nb\r\nNew\r\nNew\r\nhttp://b/\r\n", true);
    f.client.pages.insert("http://a/", page("5"));
    frmMain& w = f.open();
    f.select(0);
    f.client.onRead = [&](const QByteArray&, int) {
        // The row-count guard deletes only once, even if the read hook runs for several pieces.
        if (w.model()->rowCount() == 2)
            w.DeleteSelected();
    };
    w.ExecuteSelected();
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(f.row(0).name, QStringLiteral("b"));
    QCOMPARE(f.row(0).result, QStringLiteral("New"));
    // No sound shows that the deleted row's outcome was dropped rather than written into the row
    // that took its place.
    QVERIFY(f.services.sounds.isEmpty());
}

void TestRunSearches::executeAllRunsEveryRowInOrder()
{
    Fixture f("a\r\nNew\r\nNew\r\nhttp://a/\r\nb\r\nNew\r\nNew\r\nhttp://b/\r\n"
              "c\r\nNew\r\nNew\r\nhttp://c/\r\n",
              true);
    // A timer setting of 5 makes the countdown read 5 minutes once Execute All ends.
    f.services.settings.insert("Tavrin/Misc/Timer", "5");
    for (const char* c : {"a", "b", "c"})
        f.client.pages.insert(QByteArray("http://") + c + "/", page(QByteArray::number(c[0])));
    frmMain& w = f.open();
    QList<int> selectedAtOpen;
    // At each open, the run-all flag must be 1 and the row being fetched must be the selected one.
    f.client.onOpen = [&](const QByteArray&) {
        QCOMPARE(w.RunningAll, 1);
        selectedAtOpen << f.selected();
    };
    w.ExecuteAll();
    QCOMPARE(f.client.opened, (QList<QByteArray>{"http://a/", "http://b/", "http://c/"}));
    QCOMPARE(selectedAtOpen, (QList<int>{0, 1, 2}));
    QCOMPARE(f.selected(), 2);
    QCOMPARE(w.RunningAll, 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.row(i).result, QString::number('a' + i));
    QCOMPARE(f.countdown(), QStringLiteral("5 minutes until next run..."));
}

QTEST_MAIN(TestRunSearches)
#include "tst_runsearches.moc"
