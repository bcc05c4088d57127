// When a run sounds its alert and notifies under each rule of the setting AlertOn, when the
// minute's reminder sounds, what the notification says, and what the tray icon says.
#include "history/alerts.h"

#include <QTest>

namespace {

// A fixed UK English locale, so that "1,234" reads as 1234 and the expected bodies don't depend on
// the machine's own locale.
const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);

// The first member gets the fresh count, the second the latest, and the seen one gets latest minus
// fresh: newBy(3, 15) stands for a count seen at 12 that is now 15. Its seen time stays null
// because no rule tested here reads it.
std::optional<history::NewSince> newBy(double fresh, double latest)
{
    return history::NewSince{fresh, latest, {latest - fresh, QDateTime()}};
}

} // namespace

class TestAlertRules : public QObject {
    Q_OBJECT

private slots:
    void runSoundsTheAlert_data();
    void runSoundsTheAlert();
    void minuteReminder_data();
    void minuteReminder();
    void noticeBody_data();
    void noticeBody();
    void trayToolTip_data();
    void trayToolTip();
};

void TestAlertRules::runSoundsTheAlert_data()
{
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("onFound");
    QTest::addColumn<bool>("onNew");
    // The columns are: whether the search asks for an alert, its count, whether a NewSince is
    // passed, then the expected answer under Found and under New. Found needs only an asked alert
    // and items; New needs a NewSince too.
    QTest::newRow("items, new") << true << 15 << true << true << true;
    QTest::newRow("items, not new") << true << 15 << false << true << false;
    QTest::newRow("no alert asked for") << false << 15 << true << false << false;
    QTest::newRow("no items") << true << 0 << false << false << false;
    // A count of 0 after a higher seen one can't be new; nor can no count at all.
    QTest::newRow("no count") << true << 0 << true << false << false;
}

void TestAlertRules::runSoundsTheAlert()
{
    QFETCH(bool, asks);
    QFETCH(int, count);
    QFETCH(bool, isNew);
    QFETCH(bool, onFound);
    QFETCH(bool, onNew);
    // With isNew and a count of 0, this passes newBy(3, 0), a NewSince whose seen count is -3. The
    // "no count" row checks that neither rule sounds for it.
    const auto fresh = isNew ? newBy(3, count) : std::nullopt;
    QCOMPARE(history::soundsAlert(history::AlertOn::Found, asks, count, fresh), onFound);
    QCOMPARE(history::soundsAlert(history::AlertOn::New, asks, count, fresh), onNew);
}

void TestAlertRules::minuteReminder_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("onFound");
    QTest::addColumn<bool>("onNew");
    // Only the Alert icon reminds. Under New it must also still be new, and a Matches row that is
    // new never reminds under either rule.
    QTest::newRow("alert, new") << int(RowIcon::Alert) << true << true << true;
    QTest::newRow("alert, looked at since") << int(RowIcon::Alert) << false << true << false;
    QTest::newRow("matches, new") << int(RowIcon::Matches) << true << false << false;
    QTest::newRow("plain") << int(RowIcon::Plain) << false << false << false;
}

void TestAlertRules::minuteReminder()
{
    QFETCH(int, icon);
    QFETCH(bool, isNew);
    QFETCH(bool, onFound);
    QFETCH(bool, onNew);
    QCOMPARE(history::remindsOfAlert(history::AlertOn::Found, RowIcon(icon), isNew), onFound);
    QCOMPARE(history::remindsOfAlert(history::AlertOn::New, RowIcon(icon), isNew), onNew);
}

void TestAlertRules::noticeBody_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<double>("fresh"); // 0: not new
    QTest::addColumn<QString>("body");
    QTest::newRow("new") << "15" << 3.0 << "3 new since you looked, 15 in all";
    QTest::newRow("new, the count as the locale writes it")
        << "1,234" << 34.0 << "34 new since you looked, 1,234 in all";
    QTest::newRow("a first count: nothing seen before") << "15" << 0.0 << "15 items found";
    QTest::newRow("not new: the page's own writing") << "1,234" << 0.0 << "1,234 items found";
    QTest::newRow("one item") << "1" << 0.0 << "1 item found";
    QTest::newRow("one new item") << "16" << 1.0 << "1 new since you looked, 16 in all";
    QTest::newRow("no items") << "0" << 0.0 << "0 items found";
    QTest::newRow("11 items") << "11" << 0.0 << "11 items found";
    QTest::newRow("a result that is no number") << "+++" << 0.0 << "+++ items found";
}

void TestAlertRules::noticeBody()
{
    QFETCH(QString, result);
    QFETCH(double, fresh);
    QFETCH(QString, body);
    // The latest count is read through kLocale, so "1,234" gives 1234 and newBy(34, 1234) carries
    // a seen count of 1200. A result that is no number reads as 0, but its row has fresh 0, so no
    // NewSince is passed for it.
    const double latest = kLocale.toDouble(result);
    QCOMPARE(history::noticeBody(result, fresh > 0 ? newBy(fresh, latest) : std::nullopt, kLocale),
             body);
}

void TestAlertRules::trayToolTip_data()
{
    QTest::addColumn<int>("newSearches");
    QTest::addColumn<int>("minutesLeft");
    QTest::addColumn<QString>("text");
    // A minutesLeft of 0 drops the second line. A count of 1, of searches or of minutes, takes the
    // singular and 11 the plural.
    QTest::newRow("three, next run in 4")
        << 3 << 4 << "Tavrin: 3 searches with new items\nnext run in 4 minutes";
    QTest::newRow("one, next run in 1")
        << 1 << 1 << "Tavrin: 1 search with new items\nnext run in 1 minute";
    QTest::newRow("none, automatic runs off") << 0 << 0 << "Tavrin: no searches with new items";
    QTest::newRow("one, next run in 2")
        << 1 << 2 << "Tavrin: 1 search with new items\nnext run in 2 minutes";
    QTest::newRow("eleven, next run in 1")
        << 11 << 1 << "Tavrin: 11 searches with new items\nnext run in 1 minute";
}

void TestAlertRules::trayToolTip()
{
    QFETCH(int, newSearches);
    QFETCH(int, minutesLeft);
    QFETCH(QString, text);
    // The name passed in leads the text, before the colon.
    QCOMPARE(history::trayToolTip("Tavrin", newSearches, minutesLeft), text);
}

QTEST_GUILESS_MAIN(TestAlertRules)

#include "tst_alertrules.moc"
