/*
 * Data-driven Qt tests for the pure rules of a run: how PrepareAddress cleans a stored address,
 * how iconAfterRun and alertCount read a result string under a locale, how asksForAlert spots the
 * trailing blank mark, and which request form and headers an address gets. For each slot, QTest
 * first calls its _data companion to build named rows. The slot then reads the columns of the
 * current row with QFETCH and compares them against the function under test.
 */
#include "runs/marketsites.h"
#include "runs/mstuff.h"
#include "runs/outcome.h"
#include "runs/requestheaders.h"

#include <QStandardPaths>
#include <QTest>
#include <limits>

class TestRules : public QObject {
    Q_OBJECT

public:
    // QTest's generated main calls this before the application object exists, so any standard
    // paths the rules touch point at test locations, not the user's own.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }
private slots:
    void prepareAddress_data();
    void prepareAddress();
    void runOutcome_data();
    void runOutcome();
    void asksForAlert_data();
    void asksForAlert();
    void requestHeaders_data();
    void requestHeaders();
};

void TestRules::prepareAddress_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("prepared");

    // Two inner blanks become two plus signs, not one, and the blanks at both ends are cut away
    // first.
    QTest::newRow("outer blanks trimmed, inner ones each a plus")
        << "  http://h/s?satitle=red  radio  "
        << "http://h/s?satitle=red++radio";
    // The trailing blank is the mark that asksForAlert looks for; trimming removes it, so a
    // prepared address no longer carries it.
    QTest::newRow("alert mark dropped") << "http://h/s?a=1&frpp=200 "
                                        << "http://h/s?a=1&frpp=200";
    QTest::newRow("apostrophe") << "it's o'clock"
                                << "it%27s+o%27clock";
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say+%22hi%22";
    // Only blanks are trimmed: the tabs at the ends survive, while each blank between them still
    // becomes a plus.
    QTest::newRow("tabs at the ends stay") << "\t a b \t"
                                           << "\t+a+b+\t";
    // The percent signs already in the text and those the encoding adds are not encoded again, so
    // each character is replaced at most once.
    QTest::newRow("inserted text not rescanned") << "%27 ' \"+%"
                                                 << "%27+%27+%22+%";
    // Ampersands, equals and plus signs, a lone percent sign and non-ASCII letters all pass
    // through unchanged.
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
    // The copy shows that PrepareAddress leaves its argument as it was.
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

    // These 32-bit bounds are what alertCount is expected to clamp to when a result is too large
    // or too small for an int.
    const int max = std::numeric_limits<std::int32_t>::max();
    const int min = std::numeric_limits<std::int32_t>::min();
    QTest::newRow("count") << "12"
                           << "C" << RowIcon::Matches << 12;
    QTest::newRow("zero") << "0"
                          << "C" << RowIcon::Plain << 0;
    QTest::newRow("thousands separator") << "1,234"
                                         << "en_US" << RowIcon::Matches << 1234;
    // Under de_DE the comma is the decimal point, so 1.5 rounds half to even to 2.
    QTest::newRow("comma decimal") << "1,5"
                                   << "de_DE" << RowIcon::Matches << 2;
    QTest::newRow("blanks around") << " 7 "
                                   << "C" << RowIcon::Matches << 7;
    QTest::newRow("half to even down") << "2.5"
                                       << "C" << RowIcon::Matches << 2;
    QTest::newRow("half to even up") << "3.5"
                                     << "C" << RowIcon::Matches << 4;
    // The count rounds 0.6 up to 1, yet the icon stays Plain because the result itself is below
    // one.
    QTest::newRow("below one rounds to an alert") << "0.6"
                                                  << "C" << RowIcon::Plain << 1;
    // Half to even takes 0.5 down to 0.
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
    // A result that is no number under the locale gives no alert and the Plain icon, as do the
    // error, empty and "New" rows below.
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
    // Both functions are given the same result and locale, so the icon and the count are checked
    // against one reading of the row.
    QCOMPARE(iconAfterRun(result, QLocale(locale)), icon);
    QCOMPARE(alertCount(result, QLocale(locale)), alert);
}

void TestRules::asksForAlert_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("asks");

    // Only a trailing blank counts as the mark.
    QTest::newRow("ends with the mark") << "http://h/s?a=1&frpp=200 " << true;
    QTest::newRow("no mark") << "http://h/s?a=1&frpp=200" << false;
    // A trailing tab is not the mark.
    QTest::newRow("tab is no mark") << "http://h/s?a=1\t" << false;
    QTest::newRow("blank at the start only") << " http://h/s" << false;
    // A prepared address has lost its trailing blank, so it never asks for an alert.
    QTest::newRow("prepared address has lost it") << PrepareAddress("http://h/s ") << false;
    QTest::newRow("empty") << "" << false;
}

void TestRules::asksForAlert()
{
    QFETCH(QString, stored);
    QFETCH(bool, asks);
    QCOMPARE(::asksForAlert(stored), asks);
}

void TestRules::requestHeaders_data()
{
    // What the request of a prepared address says: the classic request for every address that is
    // not a search page of today's sites.
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("userAgent"); // the user's own; empty for none
    QTest::addColumn<AddressForm>("form");
    QTest::addColumn<QByteArray>("sentAgent");
    QTest::addColumn<QByteArray>("language");
    // String-literal concatenation builds the expected agent from the version macro, the same text
    // todaysUserAgent must return below.
    const QByteArray ours = "Mozilla/5.0 (X11; Linux x86_64) Tavrin/" TAVRIN_VERSION;
    const QByteArray classic = "Netscape Navigator 2.0";
    QTest::newRow("classic") << QByteArray("http://search.ebay.com/search/search.dll?"
                                           "MfcISAPICommand=GetResult&query=radio&frpp=200")
                             << "" << AddressForm::Classic << classic << QByteArray();
    // A classic address sends the classic agent even when the user has set their own.
    QTest::newRow("classic, the user's agent is for today's form only")
        << QByteArray("http://search-desc.ebay.de/search/search.dll?MfcISAPICommand=GetResult"
                      "&query=radio")
        << "MyAgent/1.0" << AddressForm::Classic << classic << QByteArray();
    QTest::newRow("today's, United States")
        << QByteArray("https://www.ebay.com/sch/i.html?_nkw=radio") << "" << AddressForm::Today
        << ours << QByteArray("en-US");
    QTest::newRow("today's, United Kingdom")
        << QByteArray("https://www.ebay.co.uk/sch/i.html?_nkw=radio") << "" << AddressForm::Today
        << ours << QByteArray("en-GB");
    // The row checks that neither a capitalised host, plain http nor a category path in front of
    // i.html stops the address from being today's form.
    QTest::newRow("today's, Germany, category path, http, host in capitals")
        << QByteArray("http://WWW.EBAY.DE/sch/Radios/171822/i.html?_nkw=R%C3%B6hre") << ""
        << AddressForm::Today << ours << QByteArray("de-DE");
    QTest::newRow("today's, France") << QByteArray("https://www.ebay.fr/sch/i.html?_nkw=radio")
                                     << "" << AddressForm::Today << ours << QByteArray("fr-FR");
    // Belgium's search pages get today's agent but no Accept-Language header.
    QTest::newRow("today's, Belgium's own choice of language")
        << QByteArray("https://www.ebay.be/sch/i.html?_nkw=radio") << "" << AddressForm::Today
        << ours << QByteArray();
    QTest::newRow("today's, the user's agent")
        << QByteArray("https://www.ebay.com/sch/i.html?_nkw=radio") << "MyAgent/1.0 (X11)"
        << AddressForm::Today << QByteArray("MyAgent/1.0 (X11)") << QByteArray("en-US");
    // An agent with CR LF in it cannot be sent as a header value, so today's own agent takes its
    // place.
    QTest::newRow("today's, a user's agent that no header can carry")
        << QByteArray("https://www.ebay.com/sch/i.html?_nkw=radio") << "Agent\r\nCookie: a=1"
        << AddressForm::Today << ours << QByteArray("en-US");
    QTest::newRow("a site's other page") << QByteArray("https://www.ebay.com/itm/123456") << ""
                                         << AddressForm::Classic << classic << QByteArray();
    // A search path alone is not enough: the host must be one of the sites.
    QTest::newRow("another host's search path")
        << QByteArray("http://127.0.0.1:8080/sch/i.html?_nkw=radio") << "" << AddressForm::Classic
        << classic << QByteArray();
    // A site's host with an explicit port falls back to the classic form.
    QTest::newRow("a site's host with a port")
        << QByteArray("https://www.ebay.com:8443/sch/i.html?_nkw=radio") << ""
        << AddressForm::Classic << classic << QByteArray();
}

void TestRules::requestHeaders()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, userAgent);
    QFETCH(AddressForm, form);
    QFETCH(QByteArray, sentAgent);
    QFETCH(QByteArray, language);
    // requestFormOf takes a QString, so the byte address is read as Latin-1 first.
    QCOMPARE(requestFormOf(QString::fromLatin1(address)), form);
    const RequestHeaders headers = requestHeadersFor(address, userAgent);
    // requestHeadersFor works on the raw bytes, and its two fields are checked one by one.
    QCOMPARE(headers.userAgent, sentAgent);
    QCOMPARE(headers.acceptLanguage, language);
    QCOMPARE(todaysUserAgent(), "Mozilla/5.0 (X11; Linux x86_64) Tavrin/" TAVRIN_VERSION);
    // The classic request is what a request says unless told otherwise.
    QCOMPARE(RequestHeaders(), (RequestHeaders{"Netscape Navigator 2.0", {}}));
}

// QTEST_GUILESS_MAIN generates a main that runs these tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestRules)

#include "tst_rules.moc"
