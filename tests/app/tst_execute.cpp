/*
 * Checks how the main window runs saved searches. Each test builds a Fixture from search-list
 * bytes, gives its fake client page bodies keyed by address, opens the window, and calls
 * ExecuteSelected or ExecuteAll. The assertions read back what the client opened, each row's
 * last-run text, result and icon, the sounds the fake services played, and the file bytes. Hooks
 * on the client's open and read steps change the selection or delete a row while a fetch is still
 * going. This shows which row the outcome lands in.
 */
#include "mainwindowfixture.h"

#include <QLocale>
#include <QStandardPaths>
#include <QTest>

namespace {

// Builds a minimal page whose script sets searchResultTotal to the given text. The text goes in
// unchanged, so page("1,234") hands the grouped form to the parser.
QByteArray page(const QByteArray& count)
{
    return "<html><script>var searchResultTotal = \"" + count + "\";</script></html>";
}

// Builds list-file bytes of four CRLF-ended lines per entry: name, last run, result and address.
// rows({"u"}) gives "n\r\nNew\r\nNew\r\nu\r\n", so every row is named n and starts with New in
// both middle fields.
QByteArray rows(const QList<QByteArray>& addresses)
{
    QByteArray file;
    for (const QByteArray& a : addresses)
        file += "n\r\nNew\r\nNew\r\n" + a + "\r\n";
    return file;
}

} // namespace

class TestExecute : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps QStandardPaths out of the user's real locations. The fixed US-English locale
    // makes grouped counts such as 1,234 predictable.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void executeWritesTheOutcome_data();
    void executeWritesTheOutcome();
    void executeAllRunsEveryRowInOrder();
    void outcomeGoesToTheRowTaken();
    void rowDeletedDuringItsFetch();
};

void TestExecute::executeWritesTheOutcome_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::addColumn<RowIcon>("icon");
    QTest::addColumn<int>("sounds");

    QTest::newRow("count, no alert")
        << QByteArray("http://h/a") << page("12") << "12" << RowIcon::Matches << 0;
    QTest::newRow("count, alert") << QByteArray("http://h/a ") << page("1,234") << "1,234"
                                  << RowIcon::Alert << 1;
    // A zero count gives Plain and no sound, even with an alert asked.
    QTest::newRow("zero, alert asked")
        << QByteArray("http://h/a ") << page("0") << "0" << RowIcon::Plain << 0;
    // A page saying the search would return too many items yields "+++" instead of its count text.
    QTest::newRow("too many") << QByteArray("http://h/a ")
                              << "Your search would return too many items" + page("10,000+")
                              << "+++" << RowIcon::Plain << 0;
    // A body without the count variable yields "Error".
    QTest::newRow("no count") << QByteArray("http://h/a ") << QByteArray("<html></html>") << "Error"
                              << RowIcon::Plain << 0;
    QTest::newRow("not opened") << QByteArray("http://h/missing ") << QByteArray() << ""
                                << RowIcon::Plain << 0;
}

void TestExecute::executeWritesTheOutcome()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    QFETCH(RowIcon, icon);
    QFETCH(int, sounds);
    Fixture f(rows({stored}), true);
    f.client.pages.insert("http://h/a", body);
    frmMain& w = f.open();
    f.select(0);
    w.ExecuteSelected();
    // The client gets the address with its trailing space trimmed, while the row keeps it.
    QCOMPARE(f.client.opened, QList<QByteArray>{stored.trimmed()});
    // The last-run text comes from the fake services' time text, in every case including the
    // failed open.
    QCOMPARE(f.row(0).lastRun, f.services.timeText);
    QCOMPARE(f.row(0).result, result);
    QCOMPARE(f.row(0).icon, icon);
    // QStringList(n, s) holds n copies, so 0 sounds means none were played and 1 means a single
    // SOUND.WAV.
    QCOMPARE(f.services.sounds, QStringList(sounds, "SOUND.WAV"));
    // The address is kept as stored, alert mark and all.
    QCOMPARE(f.row(0).address.toLatin1(), stored);
    // A run writes nothing to the file.
    QCOMPARE(f.fileBytes(), rows({stored}));
}

void TestExecute::executeAllRunsEveryRowInOrder()
{
    // Each row is served a count of ten times its number: 10, 20 and 30.
    Fixture f(rows({"http://h/1", "http://h/2", "http://h/3"}), true);
    for (QByteArray n : {"1", "2", "3"})
        f.client.pages.insert("http://h/" + n, page(n + "0"));
    // A five-minute timer setting gives the countdown label text to check after the run.
    f.services.settings.insert("Tavrin/Misc/Timer", "5");
    frmMain& w = f.open();
    QList<int> selectedWhileFetching;
    // Records the selected row at each open, which shows that ExecuteAll selects each row before
    // fetching it.
    f.client.onOpen = [&](const QByteArray&) { selectedWhileFetching << f.selected(); };
    w.ExecuteAll();
    QCOMPARE(selectedWhileFetching, (QList<int>{0, 1, 2}));
    QCOMPARE(f.client.opened, (QList<QByteArray>{"http://h/1", "http://h/2", "http://h/3"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.row(i).result, QString::number(i + 1) + "0");
    // After the run, the selection stays on the last row, RunningAll is back to zero, and the
    // countdown restarts at the full five minutes.
    QCOMPARE(f.selected(), 2);
    QCOMPARE(w.RunningAll, 0);
    QCOMPARE(f.countdown(), QStringLiteral("5 minutes until next run..."));
}

void TestExecute::outcomeGoesToTheRowTaken()
{
    Fixture f(rows({"http://h/1", "http://h/2"}), true);
    f.client.pages.insert("http://h/1", page("7"));
    frmMain& w = f.open();
    f.select(0);
    // Moving the selection to row 1 while row 0's page is being read must not redirect the
    // outcome. Row 0 gets 7 and row 1 keeps New.
    f.client.onRead = [&](const QByteArray&, int) { f.select(1); };
    w.ExecuteSelected();
    QCOMPARE(f.row(0).result, QStringLiteral("7"));
    QCOMPARE(f.row(1).result, QStringLiteral("New"));
}

void TestExecute::rowDeletedDuringItsFetch()
{
    Fixture f(rows({"http://h/1", "http://h/2"}), true);
    f.client.pages.insert("http://h/1", page("7"));
    frmMain& w = f.open();
    f.select(0);
    // On the first read of row 0's page that same row is deleted. Row 2 then slides to index 0.
    f.client.onRead = [&](const QByteArray&, int read) {
        if (read == 0) {
            f.select(0);
            w.DeleteSelected();
        }
    };
    w.ExecuteSelected();
    // The outcome of the deleted row is dropped, not written into the row that took its index,
    // which keeps New.
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(f.row(0).address, QStringLiteral("http://h/2"));
    QCOMPARE(f.row(0).result, QStringLiteral("New"));
}

QTEST_MAIN(TestExecute)
#include "tst_execute.moc"
