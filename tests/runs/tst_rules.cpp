#include "runs/mstuff.h"
#include "runs/outcome.h"

#include <QStandardPaths>
#include <QTest>
#include <limits>

class TestRules : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }
private slots:
    void prepareAddress_data();
    void prepareAddress();
    void runOutcome_data();
    void runOutcome();
    void asksForAlert_data();
    void asksForAlert();
};

void TestRules::prepareAddress_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("prepared");

    QTest::newRow("outer blanks trimmed, inner ones each a plus")
        << "  http://h/s?satitle=red  radio  "
        << "http://h/s?satitle=red++radio";
    QTest::newRow("alert mark dropped") << "http://h/s?a=1&frpp=200 "
                                        << "http://h/s?a=1&frpp=200";
    QTest::newRow("apostrophe") << "it's o'clock"
                                << "it%27s+o%27clock";
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say+%22hi%22";
    QTest::newRow("tabs at the ends stay") << "\t a b \t"
                                           << "\t+a+b+\t";
    QTest::newRow("inserted text not rescanned") << "%27 ' \"+%"
                                                 << "%27+%27+%22+%";
    QTest::newRow("others untouched")
        << QString::fromUtf8("a&b=c+d%e\u00e9") << QString::fromUtf8("a&b=c+d%e\u00e9");
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRules::prepareAddress()
{
    QFETCH(QString, stored);
    QFETCH(QString, prepared);
    const QString copy = stored;
    QCOMPARE(PrepareAddress(stored), prepared);
    QCOMPARE(stored, copy);
}

void TestRules::runOutcome_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<RowIcon>("icon");
    QTest::addColumn<int>("alert");

    const int max = std::numeric_limits<std::int32_t>::max();
    const int min = std::numeric_limits<std::int32_t>::min();
    QTest::newRow("count") << "12"
                           << "C" << RowIcon::Matches << 12;
    QTest::newRow("zero") << "0"
                          << "C" << RowIcon::Plain << 0;
    QTest::newRow("thousands separator") << "1,234"
                                         << "en_US" << RowIcon::Matches << 1234;
    QTest::newRow("comma decimal") << "1,5"
                                   << "de_DE" << RowIcon::Matches << 2;
    QTest::newRow("blanks around") << " 7 "
                                   << "C" << RowIcon::Matches << 7;
    QTest::newRow("half to even down") << "2.5"
                                       << "C" << RowIcon::Matches << 2;
    QTest::newRow("half to even up") << "3.5"
                                     << "C" << RowIcon::Matches << 4;
    QTest::newRow("below one rounds to an alert") << "0.6"
                                                  << "C" << RowIcon::Plain << 1;
    QTest::newRow("half below one") << "0.5"
                                    << "C" << RowIcon::Plain << 0;
    QTest::newRow("exactly one") << "1"
                                 << "C" << RowIcon::Matches << 1;
    QTest::newRow("negative") << "-3"
                              << "C" << RowIcon::Plain << -3;
    QTest::newRow("beyond 32 bits saturates") << "99999999999"
                                              << "C" << RowIcon::Matches << max;
    QTest::newRow("beyond 32 bits below") << "-99999999999"
                                          << "C" << RowIcon::Plain << min;
    QTest::newRow("too many") << "+++"
                              << "C" << RowIcon::Plain << 0;
    QTest::newRow("error") << "Error"
                           << "C" << RowIcon::Plain << 0;
    QTest::newRow("failed open") << ""
                                 << "C" << RowIcon::Plain << 0;
    QTest::newRow("new") << "New"
                         << "C" << RowIcon::Plain << 0;
}

void TestRules::runOutcome()
{
    QFETCH(QString, result);
    QFETCH(QString, locale);
    QFETCH(RowIcon, icon);
    QFETCH(int, alert);
    QCOMPARE(iconAfterRun(result, QLocale(locale)), icon);
    QCOMPARE(alertCount(result, QLocale(locale)), alert);
}

void TestRules::asksForAlert_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("asks");

    QTest::newRow("ends with the mark") << "http://h/s?a=1&frpp=200 " << true;
    QTest::newRow("no mark") << "http://h/s?a=1&frpp=200" << false;
    QTest::newRow("tab is no mark") << "http://h/s?a=1\t" << false;
    QTest::newRow("blank at the start only") << " http://h/s" << false;
    QTest::newRow("prepared address has lost it") << PrepareAddress("http://h/s ") << false;
    QTest::newRow("empty") << "" << false;
}

void TestRules::asksForAlert()
{
    QFETCH(QString, stored);
    QFETCH(bool, asks);
    QCOMPARE(::asksForAlert(stored), asks);
}

QTEST_GUILESS_MAIN(TestRules)

#include "tst_rules.moc"
