/*
 * Checks the search address rules without any window: buildSearchAddress turns a SearchCriteria
 * into a host and a query text, checkCriteria picks the first problem to report, searchNameOf
 * picks the saved name, GetUrlValue reads one key's value, and parseSearchAddress reads criteria
 * back from an address. Each test slot takes its rows from the matching _data slot through QFETCH.
 * hostOf and afterHost split a built address so that the host and the query are compared apart.
 * Expected addresses are written out in full, so any change to the order or spelling of a key
 * fails here.
 */
#include "editor/addressbuilder.h"
#include "editor/addressreader.h"
#include "editor/categorytable.h"
#include "tests/editor/criteriatostring.h"

#include <QStandardPaths>
#include <QTest>
#include <memory>

// Lets SearchCriteria travel in QTest data columns and be read back by QFETCH; without it the
// addColumn<SearchCriteria> calls below do not compile.
Q_DECLARE_METATYPE(SearchCriteria)

namespace {

// The text of an address after "http://" and its host.
QString afterHost(const QString& address)
{
    const QString rest = address.mid(QStringLiteral("http://").size());
    return rest.mid(rest.indexOf(u'/'));
}

QString hostOf(const QString& address)
{
    const QString rest = address.mid(QStringLiteral("http://").size());
    return rest.left(rest.indexOf(u'/'));
}

// Start of the query under the plain template, used for title, phrase and description searches;
// the title follows straight after query=.
const QString kPlain = QStringLiteral("/search/search.dll?MfcISAPICommand=GetResult&query=");
// Start of the query under the any-words template, used when matchMode is 1 and descriptions are
// off. Two extra keys come before query=, and the rows below show that this template drops the
// currency and distance keys and puts st ahead of SortProperty.
const QString kAnyWords =
    QStringLiteral("/search/search.dll?MfcISAPICommand=GetResult&ht=1&ebaytag1=ebayreg&query=");

// Criteria that differ from the starting values everywhere the address can show it.
SearchCriteria busy(int country, bool descriptions, int matchMode)
{
    // Every field differs from a default SearchCriteria, so each key of the template carries a
    // value that shows where it came from. Country, descriptions and matchMode are parameters
    // because they choose the host and the template. Category 7 is paired with 11116, its own
    // number in the table, so the list and the box agree.
    return SearchCriteria{.title = "red shoes",
                          .matchMode = matchMode,
                          .searchDescriptions = descriptions,
                          .excludedWords = "blue",
                          .category = 7,
                          .categoryNumber = "11116",
                          .country = country,
                          .currency = 1,
                          .sortOrder = 3,
                          .lowestPrice = "10",
                          .highestPrice = "50",
                          .listingKind = 1,
                          .byDistance = true,
                          .distance = "25",
                          .postalCode = "AB1 2CD"};
}

} // namespace

class TestAddressBuilder : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before the application object exists, so QStandardPaths hands out test
    // locations from the start.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void workedExamples_data();
    void workedExamples();
    void templates_data();
    void templates();
    void listCodes_data();
    void listCodes();
    void titleRewriting_data();
    void titleRewriting();
    void categoryValue_data();
    void categoryValue();
    void checks_data();
    void checks();
    void searchName_data();
    void searchName();
    void urlValue_data();
    void urlValue();
    void readsAddress_data();
    void readsAddress();
};

// Three whole addresses, each checked against its host and its full query text. The first row
// holds only a title, so it shows the defaults: descriptions on (search-desc host, srchdesc=y),
// country 2 as ebaytag1code=1, currency 2 as ebaycurr=999, sort 0 as MetaEndSort and kind 0 as
// st=0.
void TestAddressBuilder::workedExamples_data()
{
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("rest");

    QTest::newRow("new search, ipod")
        << SearchCriteria{.title = "ipod"} << "search-desc.ebay.com"
        << "/search/search.dll?MfcISAPICommand=GetResult&query=ipod&search_option=1&srchdesc=y&"
           "exclude=&category0=0&ebaytag1=ebayctry&ebaytag1code=1&ebaycurr=999&minPrice=&"
           "maxPrice=&SortProperty=MetaEndSort&st=0&frpp=200";
    // matchMode 1 with descriptions off takes the any-words template. The words become
    // (lego,technic), the excluded words are not added to the query, and no currency or country
    // code appears for country 3. soundAlert shows as one blank after frpp=200.
    QTest::newRow("German any words, lego technic")
        << SearchCriteria{.title = "lego technic",
                          .matchMode = 1,
                          .searchDescriptions = false,
                          .excludedWords = "duplo",
                          .category = 22,
                          .categoryNumber = "220",
                          .country = 3,
                          .sortOrder = 2,
                          .lowestPrice = "10",
                          .highestPrice = "50",
                          .listingKind = 2,
                          .soundAlert = true}
        << "search.ebay.de"
        << "/search/search.dll?MfcISAPICommand=GetResult&ht=1&ebaytag1=ebayreg&query=(lego,"
           "technic)&search_option=2&exclude=duplo&category0=220&minPrice=10&maxPrice=50&st=1&"
           "SortProperty=MetaLowestPriceSort&frpp=200 ";
    // Phrase mode quotes the title, and because excludedWords is set the plain template appends
    // +-%28dvd%29 to it. byDistance adds fspt, sadis and fpos before st, and the blank in the
    // postal code is left as it is.
    QTest::newRow("default title, harry potter by distance")
        << SearchCriteria{.title = "harry potter",
                          .matchMode = 2,
                          .searchDescriptions = false,
                          .excludedWords = "dvd",
                          .category = 4,
                          .categoryNumber = "267",
                          .country = 1,
                          .currency = 0,
                          .sortOrder = 1,
                          .listingKind = 1,
                          .byDistance = true,
                          .distance = "25",
                          .postalCode = "AB1 2CD"}
        << "search.ebay.com"
        << "/search/search.dll?MfcISAPICommand=GetResult&query=\"harry potter\"+-%28dvd%29&"
           "search_option=3&exclude=dvd&category0=267&ebaytag1=ebayctry&ebaytag1code=3&ebaycurr="
           "3&minPrice=&maxPrice=&SortProperty=MetaNewSort&fspt=1&sadis=25&fpos=AB1 2CD&st=2&"
           "frpp=200";
}

// Checks the scheme first, then the host and the text after it apart, so a wrong host and a wrong
// query show as different failures.
void TestAddressBuilder::workedExamples()
{
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, host);
    QFETCH(QString, rest);
    const QString address = buildSearchAddress(criteria);
    QVERIFY(address.startsWith(QStringLiteral("http://")));
    QCOMPARE(hostOf(address), host);
    QCOMPARE(afterHost(address), rest);
}

// Six host and template choices, made from country 3 or 0, descriptions on or off, and matchMode 0
// or 1, all over busy criteria. Across them, country 0 adds ebaytag1=ebayctry and ebaytag1code=0
// under the plain template but only ebaytag1code=0 under any words, while country 3 adds neither.
void TestAddressBuilder::templates_data()
{
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("rest");

    QTest::newRow("German description")
        << busy(3, true, 0) << "search-desc.ebay.de"
        << kPlain + "red shoes+-%28blue%29&search_option=1&srchdesc=y&exclude=blue&category0="
                    "11116&ebaycurr=1&minPrice=10&maxPrice=50&SortProperty=MetaHighestPriceSort"
                    "&fspt=1&sadis=25&fpos=AB1 2CD&st=2&frpp=200";
    QTest::newRow("German any words")
        << busy(3, false, 1) << "search.ebay.de"
        << kAnyWords + "(red,shoes)&search_option=2&exclude=blue&category0=11116&minPrice=10&"
                       "maxPrice=50&st=2&SortProperty=MetaHighestPriceSort&frpp=200";
    QTest::newRow("German title")
        << busy(3, false, 0) << "search.ebay.de"
        << kPlain + "red shoes+-%28blue%29&search_option=1&exclude=blue&category0=11116&"
                    "ebaycurr=1&minPrice=10&maxPrice=50&SortProperty=MetaHighestPriceSort"
                    "&fspt=1&sadis=25&fpos=AB1 2CD&st=2&frpp=200";
    QTest::newRow("default description")
        << busy(0, true, 0) << "search-desc.ebay.com"
        << kPlain + "red shoes+-%28blue%29&search_option=1&srchdesc=y&exclude=blue&category0="
                    "11116&ebaytag1=ebayctry&ebaytag1code=0&ebaycurr=1&minPrice=10&maxPrice=50&"
                    "SortProperty=MetaHighestPriceSort&fspt=1&sadis=25&fpos=AB1 2CD&st=2&"
                    "frpp=200";
    QTest::newRow("default any words")
        << busy(0, false, 1) << "search.ebay.com"
        << kAnyWords + "(red,shoes)&search_option=2&exclude=blue&category0=11116&minPrice=10&"
                       "maxPrice=50&ebaytag1code=0&st=2&SortProperty=MetaHighestPriceSort&"
                       "frpp=200";
    QTest::newRow("default title")
        << busy(0, false, 0) << "search.ebay.com"
        << kPlain + "red shoes+-%28blue%29&search_option=1&exclude=blue&category0=11116&"
                    "ebaytag1=ebayctry&ebaytag1code=0&ebaycurr=1&minPrice=10&maxPrice=50&"
                    "SortProperty=MetaHighestPriceSort&fspt=1&sadis=25&fpos=AB1 2CD&st=2&"
                    "frpp=200";

    // Clearing byDistance alone drops fspt, sadis and fpos, even though distance and postalCode
    // still hold values.
    SearchCriteria noDistance = busy(0, false, 0);
    noDistance.byDistance = false;
    QTest::newRow("distance box clear leaves the boxes out")
        << noDistance << "search.ebay.com"
        << kPlain + "red shoes+-%28blue%29&search_option=1&exclude=blue&category0=11116&"
                    "ebaytag1=ebayctry&ebaytag1code=0&ebaycurr=1&minPrice=10&maxPrice=50&"
                    "SortProperty=MetaHighestPriceSort&st=2&frpp=200";
    // Phrase mode with nothing excluded: the title is only quoted, exclude= stays with an empty
    // value, and the alert blank ends the address.
    SearchCriteria exact = busy(3, false, 2);
    exact.excludedWords.clear();
    exact.soundAlert = true;
    QTest::newRow("German phrase, nothing excluded, alert")
        << exact << "search.ebay.de"
        << kPlain + "\"red shoes\"&search_option=3&exclude=&category0=11116&ebaycurr=1&minPrice="
                    "10&maxPrice=50&SortProperty=MetaHighestPriceSort&fspt=1&sadis=25&fpos=AB1 "
                    "2CD&st=2&frpp=200 ";
}

void TestAddressBuilder::templates()
{
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, host);
    QFETCH(QString, rest);
    const QString address = buildSearchAddress(criteria);
    QCOMPARE(hostOf(address), host);
    QCOMPARE(afterHost(address), rest);
}

// A list index maps to the code the address carries, not to its own position. matchMode 0, 1, 2
// give search_option 1, 2, 3; countries give 0, 3, 1; currencies give 3, 1, 999; listing kinds
// give 0, 2, 1. Each row holds only a title and one changed field, and each piece keeps its & on
// both sides so a code cannot match inside a longer value.
void TestAddressBuilder::listCodes_data()
{
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("piece");

    const char* modes[] = {"&search_option=1&", "&search_option=2&", "&search_option=3&"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Combo1 item %d", i)
            << SearchCriteria{.title = "a", .matchMode = i} << QString::fromLatin1(modes[i]);

    const char* countries[] = {"&ebaytag1code=0&", "&ebaytag1code=3&", "&ebaytag1code=1&"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Combo3 item %d", i)
            << SearchCriteria{.title = "a", .country = i} << QString::fromLatin1(countries[i]);

    const char* currencies[] = {"&ebaycurr=3&", "&ebaycurr=1&", "&ebaycurr=999&"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Combo5 item %d", i)
            << SearchCriteria{.title = "a", .currency = i} << QString::fromLatin1(currencies[i]);

    const char* sorts[] = {"&SortProperty=MetaEndSort&", "&SortProperty=MetaNewSort&",
                           "&SortProperty=MetaLowestPriceSort&",
                           "&SortProperty=MetaHighestPriceSort&"};
    for (int i = 0; i < 4; ++i)
        QTest::addRow("Combo6 item %d", i)
            << SearchCriteria{.title = "a", .sortOrder = i} << QString::fromLatin1(sorts[i]);

    const char* kinds[] = {"&st=0&", "&st=2&", "&st=1&"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Combo4 item %d", i)
            << SearchCriteria{.title = "a", .listingKind = i} << QString::fromLatin1(kinds[i]);

    // Typed out again here so that a slip in the window's table shows.
    const QStringList numbers{"0",     "6000",  "20081", "550",  "267",   "12576", "11450",
                              "11116", "1",     "160",   "293",  "237",   "11700", "281",
                              "11232", "11233", "625",   "870",  "10542", "888",   "260",
                              "11730", "220",   "99",    "2038", "28450", "10159"};
    // Keeps this list and the window's table the same length, so each table entry gets exactly one
    // row below.
    QCOMPARE(categoryTable().size(), numbers.size());
    for (int i = 0; i < numbers.size(); ++i) {
        // Only the number 6000 also carries &siteID=100; every other number is followed directly
        // by the next key.
        const QString tail = numbers[i] == "6000" ? "&siteID=100&" : "&";
        // categoryNumber is emptied so that the list index alone chooses the number; categoryValue
        // shows that a typed number would win.
        QTest::addRow("Combo2 item %d", i)
            << SearchCriteria{.title = "a", .category = i, .categoryNumber = ""}
            << "&category0=" + numbers[i] + tail;
    }
}

// Only a substring check, so the rest of the address can change without failing these rows; the
// piece itself is printed on failure.
void TestAddressBuilder::listCodes()
{
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, piece);
    QVERIFY2(buildSearchAddress(criteria).contains(piece), qPrintable(piece));
}

// Each row gives a title and a mode, the text that must follow query=, and the search_option code;
// anyWordsTemplate says which query start comes before them. Under any words, spaces are cut from
// both ends, each remaining space becomes a comma, and the title's own outer parentheses are not
// doubled: "(a b)" gives "(a,b)".
void TestAddressBuilder::titleRewriting_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("matchMode");
    QTest::addColumn<bool>("descriptions");
    QTest::addColumn<QString>("titleText");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("anyWordsTemplate");

    QTest::newRow("all words unchanged") << " red  shoes " << 0 << false << " red  shoes "
                                         << "1" << false;
    // A title of blanks alone leaves nothing between the brackets: "   " gives "()".
    QTest::newRow("any words: blanks only") << "   " << 1 << false << "()"
                                            << "2" << true;
    // Two spaces in a row leave an empty item between commas: "a  b" gives "(a,,b)".
    QTest::newRow("any words: double blank") << "a  b" << 1 << false << "(a,,b)"
                                             << "2" << true;
    QTest::newRow("any words: own parentheses") << "(a b)" << 1 << false << "(a,b)"
                                                << "2" << true;
    QTest::newRow("any words: ends trimmed") << "  a b  " << 1 << false << "(a,b)"
                                             << "2" << true;
    // Only spaces go from the ends; other white space is the user's and stays.
    QTest::newRow("any words: tabs at the ends stay") << "\ta b\t" << 1 << false << "(\ta,b\t)"
                                                      << "2" << true;
    // Only U+0020 counts as a blank to trim: here the outer spaces go, and the no-break spaces
    // inside them stay.
    QTest::newRow("any words: no-break spaces at the ends stay")
        << " \u00a0a b\u00a0 " << 1 << false << "(\u00a0a,b\u00a0)"
        << "2" << true;
    QTest::newRow("any words: line separator at the end stays")
        << "a b\u2028" << 1 << false << "(a,b\u2028)"
        << "2" << true;
    // With descriptions on, the words are still bracketed and coded 2, but the plain query start
    // is used instead of the any-words one.
    QTest::newRow("any words with descriptions") << "lego technic" << 1 << true << "(lego,technic)"
                                                 << "2" << false;
    QTest::newRow("phrase gets quotes") << "harry potter" << 2 << false << "\"harry potter\""
                                        << "3" << false;
    // A title that opens with a quote but has no closing one gets the closing quote added under
    // phrase mode.
    QTest::newRow("phrase half quoted") << "\"harry potter" << 2 << false << "\"harry potter\""
                                        << "3" << false;
    // A title already in double quotes is left as typed and forces code 3 whatever matchMode says,
    // so this row and the next two differ only in mode.
    QTest::newRow("quoted under all words") << "\"a b\"" << 0 << false << "\"a b\""
                                            << "3" << false;
    QTest::newRow("quoted under any words") << "\"a b\"" << 1 << false << "\"a b\""
                                            << "3" << false;
    QTest::newRow("quoted under phrase") << "\"a b\"" << 2 << false << "\"a b\""
                                         << "3" << false;
    // A single double quote is kept as it is and still forces code 3.
    QTest::newRow("lone double quote") << "\"" << 1 << false << "\""
                                       << "3" << false;
}

// The check runs from the query start through the & after search_option, so the keys after it do
// not matter here; the whole address is printed on failure.
void TestAddressBuilder::titleRewriting()
{
    QFETCH(QString, title);
    QFETCH(int, matchMode);
    QFETCH(bool, descriptions);
    QFETCH(QString, titleText);
    QFETCH(QString, code);
    QFETCH(bool, anyWordsTemplate);

    const QString address = buildSearchAddress(
        SearchCriteria{.title = title, .matchMode = matchMode, .searchDescriptions = descriptions});
    const QString start = anyWordsTemplate ? kAnyWords : kPlain;
    QVERIFY2(afterHost(address).startsWith(start + titleText + "&search_option=" + code + "&"),
             qPrintable(address));
}

// A typed category number wins over the list, and an empty box falls back to the number of the
// chosen list item. siteID=100 is added only when the number is exactly "6000": "6000 " with a
// trailing blank is copied as typed, and the key is left out.
void TestAddressBuilder::categoryValue_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("piece");

    QTest::newRow("motors chosen") << 1 << "6000"
                                   << "&category0=6000&siteID=100&";
    QTest::newRow("motors typed") << 0 << "6000"
                                  << "&category0=6000&siteID=100&";
    QTest::newRow("box emptied: the list counts") << 1 << ""
                                                  << "&category0=6000&siteID=100&";
    QTest::newRow("box emptied under Coins") << 7 << ""
                                             << "&category0=11116&";
    QTest::newRow("typed number wins") << 7 << "555"
                                       << "&category0=555&";
    QTest::newRow("only exactly 6000") << 0 << "6000 "
                                       << "&category0=6000 &";
}

void TestAddressBuilder::categoryValue()
{
    QFETCH(int, category);
    QFETCH(QString, typed);
    QFETCH(QString, piece);
    const QString address = buildSearchAddress(
        SearchCriteria{.title = "a", .category = category, .categoryNumber = typed});
    QVERIFY2(address.contains(piece), qPrintable(address));
}

// Each row names the first problem checkCriteria reports and the field it points at; an empty
// message with field -1 means no problem. The distance checks come before the title check. A
// distance may have plain spaces around it, and 2.5 passes under the US English locale used below.
// Words, units, or a tab, no-break space, ideographic space or line feed next to the number are
// refused.
void TestAddressBuilder::checks_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("byDistance");
    QTest::addColumn<QString>("miles");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("field");

    const QString noMiles = "Please enter a distance in miles";
    const QString notNumber = "Only numbers allowed for distance";
    const QString noZip = "Please enter a Zip or Postal code";
    const QString noTitle = "'Words in Title' is a required field";
    const int distance = int(CriteriaField::Distance);
    const int zip = int(CriteriaField::PostalCode);
    const int title = int(CriteriaField::Title);

    // With both boxes empty, the miles message wins; the postal code is checked only after the
    // distance passes.
    QTest::newRow("both distance boxes empty") << "a" << true << ""
                                               << "" << noMiles << distance;
    QTest::newRow("word for a distance") << "a" << true << "abc"
                                         << "Z1" << notNumber << distance;
    QTest::newRow("unit after the number") << "a" << true << "10 mi"
                                           << "Z1" << notNumber << distance;
    QTest::newRow("blanks for a distance") << "a" << true << "   "
                                           << "Z1" << notNumber << distance;
    QTest::newRow("no postal code") << "a" << true << "25"
                                    << "" << noZip << zip;
    // An empty title with a bad distance reports the distance, because the title is checked last.
    QTest::newRow("bad distance before empty title") << "" << true << "ten"
                                                     << "" << notNumber << distance;
    QTest::newRow("empty title") << "" << false << ""
                                 << "" << noTitle << title;
    QTest::newRow("empty title after good distance") << "" << true << "5"
                                                     << "Z1" << noTitle << title;
    // With byDistance clear, neither distance box is checked, even when it holds a word.
    QTest::newRow("distance ignored while clear") << "a" << false << "ten"
                                                  << ""
                                                  << "" << -1;
    QTest::newRow("decimal distance") << "a" << true << "2.5"
                                      << "Z1"
                                      << "" << -1;
    QTest::newRow("distance in blanks") << "a" << true << " 10 "
                                        << "Z1"
                                        << "" << -1;
    // Spaces around a distance, and nothing else around it.
    QTest::newRow("distance after a tab") << "a" << true << "\t10"
                                          << "Z1" << notNumber << distance;
    QTest::newRow("distance before a no-break space") << "a" << true << " 10\u00a0"
                                                      << "Z1" << notNumber << distance;
    QTest::newRow("distance after an ideographic space") << "a" << true << "\u300010"
                                                         << "Z1" << notNumber << distance;
    QTest::newRow("distance before a line feed") << "a" << true << "10\n"
                                                 << "Z1" << notNumber << distance;
    // A title made only of blanks counts as filled.
    QTest::newRow("blanks are a title") << "   " << false << ""
                                        << ""
                                        << "" << -1;
}

void TestAddressBuilder::checks()
{
    QFETCH(QString, title);
    QFETCH(bool, byDistance);
    QFETCH(QString, miles);
    QFETCH(QString, zip);
    QFETCH(QString, message);
    QFETCH(int, field);

    // The locale is passed in fixed, so the decimal row does not depend on the machine's own
    // locale.
    const auto problem = checkCriteria(
        SearchCriteria{
            .title = title, .byDistance = byDistance, .distance = miles, .postalCode = zip},
        QLocale(QLocale::English, QLocale::UnitedStates));
    // Rows without a message expect no problem at all, and their field column is never read.
    if (message.isEmpty()) {
        QVERIFY2(!problem, problem ? qPrintable(problem->message) : "");
        return;
    }
    QVERIFY(problem);
    QCOMPARE(problem->message, message);
    QCOMPARE(int(problem->field), field);
}

// The name box wins when it is filled; otherwise the title comes back exactly as typed, without
// the quotes or brackets the address would give it.
void TestAddressBuilder::searchName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("matchMode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name box wins") << "Coins"
                                   << "old coin" << 0 << "Coins";
    QTest::newRow("title as typed, not quoted") << ""
                                                << "lego technic" << 2 << "lego technic";
    QTest::newRow("title as typed, not bracketed") << ""
                                                   << " a b " << 1 << " a b ";
}

void TestAddressBuilder::searchName()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(int, matchMode);
    QFETCH(QString, expected);
    QCOMPARE(searchNameOf(SearchCriteria{.name = name, .title = title, .matchMode = matchMode}),
             expected);
}

// GetUrlValue finds the first place the key occurs. The match is case-sensitive and also hits the
// start of a longer key. It then skips exactly one character, whatever that character is, and
// returns the text up to the next & or the end. So "&stock=9" read with "&st" skips the o and
// returns "ck=9".
void TestAddressBuilder::urlValue_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("middle") << "x?a=1&st=2&b=3"
                            << "&st"
                            << "2";
    // Nothing is trimmed, so the alert blank after the last value comes back with it.
    QTest::newRow("last, with alert mark") << "x?a=1&frpp=200 "
                                           << "&frpp"
                                           << "200 ";
    QTest::newRow("absent") << "x?a=1"
                            << "&st"
                            << "";
    QTest::newRow("first occurrence counts") << "x?&st=1&st=2"
                                             << "&st"
                                             << "1";
    QTest::newRow("inside a longer key") << "x?&stock=9&st=2"
                                         << "&st"
                                         << "ck=9";
    QTest::newRow("case matters") << "x?&ST=1&st=2"
                                  << "&st"
                                  << "2";
    QTest::newRow("any character skipped") << "x?&st:5&b"
                                           << "&st"
                                           << "5";
    // A key at the very end, or one followed at once by &, reads as empty; the & is not taken as
    // the skipped character.
    QTest::newRow("key at the very end") << "x?a=1&st"
                                         << "&st"
                                         << "";
    QTest::newRow("key followed by &") << "x?&st&b=1"
                                       << "&st"
                                       << "";
    QTest::newRow("empty value") << "x?&st=&b=1"
                                 << "&st"
                                 << "";
    QTest::newRow("nothing after =") << "x?&st="
                                     << "&st"
                                     << "";
    QTest::newRow("value holds blanks") << "&fpos=AB1 2CD&st=2"
                                        << "&fpos"
                                        << "AB1 2CD";
    // One whole character is skipped, also one of two UTF-16 units: no half of it is left.
    QTest::newRow("emoji after the key") << "x?&st\U0001F600"
                                            "5&b"
                                         << "&st"
                                         << "5";
    QTest::newRow("emoji after the key, nothing else") << "x?&st\U0001F600"
                                                       << "&st"
                                                       << "";
    QTest::newRow("emoji after the key, then &") << "x?&st\U0001F600&b=1"
                                                 << "&st"
                                                 << "";
    QTest::newRow("emoji after =, kept") << "x?&st=\U0001F600\U0001F600&b"
                                         << "&st"
                                         << "\U0001F600\U0001F600";
    // A lone half of a surrogate pair is one unit and is skipped as one, so the 5 still follows.
    QTest::newRow("lone high half, one unit") << "x?&st" + QString(QChar(0xD83D)) + "5&b"
                                              << "&st"
                                              << "5";
    QTest::newRow("lone low half, one unit") << "x?&st" + QString(QChar(0xDE00)) + "5&b"
                                             << "&st"
                                             << "5";
    // Two high halves do not form a pair, so only the first is skipped and the second starts the
    // value.
    QTest::newRow("two high halves, one unit")
        << "x?&st" + QString(QChar(0xD83D)) + QString(QChar(0xD83D)) + "5"
        << "&st" << QString(QChar(0xD83D)) + "5";
}

void TestAddressBuilder::urlValue()
{
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(GetUrlValue(address, key), value);
}

// parseSearchAddress takes the name from its first argument. Keys it does not find are not all
// read as defaults: with no keys at all, descriptions come back off, the category number empty and
// the country kCountryGermany.
void TestAddressBuilder::readsAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<SearchCriteria>("expected");

    const SearchCriteria fresh;
    QTest::newRow("no keys at all") << "http://example.invalid/page"
                                    << SearchCriteria{.name = "n",
                                                      .searchDescriptions = false,
                                                      .categoryNumber = "",
                                                      .country = kCountryGermany};

    // Category 1 with number 6000, plus a non-default country and currency, reads back to the same
    // criteria, list index included, with the siteID=100 key in the address.
    SearchCriteria motors{.name = "n",
                          .title = "car",
                          .category = 1,
                          .categoryNumber = "6000",
                          .country = 2,
                          .currency = 2};
    QTest::newRow("motors") << buildSearchAddress(motors) << motors;

    // A typed number that matches no table entry reads back as list index 0, with the number kept.
    SearchCriteria unknown{.name = "n", .title = "car", .category = 0, .categoryNumber = "555"};
    QTest::newRow("unknown category number") << buildSearchAddress(unknown) << unknown;

    // The keys of a plain default address after the title, so each row below varies only the title
    // text.
    const QString tail = "&search_option=1&srchdesc=y&exclude=&category0=0&ebaytag1=ebayctry&"
                         "ebaytag1code=1&ebaycurr=999&minPrice=&maxPrice=&SortProperty="
                         "MetaEndSort&st=0&frpp=200";
    const auto titled = [](const QString& title) {
        return SearchCriteria{.name = "n", .title = title};
    };
    // The reader stops the title at +, drops outer parentheses and quotes, turns commas into
    // blanks and unescapes nothing: "(\"a\",(b))" gives "a (b)", and "a%28b" stays as it is.
    QTest::newRow("title cut at +") << kPlain + "c++ book" + tail << titled("c");
    QTest::newRow("commas become blanks") << kPlain + "a,b" + tail << titled("a b");
    QTest::newRow("outer parentheses and quotes dropped")
        << kPlain + "(\"a\",(b))" + tail << titled("a (b)");
    QTest::newRow("& ends the title") << kPlain + "bread&butter" + tail << titled("bread");
    QTest::newRow("nothing unescaped") << kPlain + "a%28b" + tail << titled("a%28b");

    SearchCriteria alert = titled("x");
    alert.soundAlert = true;
    // A blank after the last value reads back as soundAlert set.
    QTest::newRow("alert mark") << kPlain + "x" + tail + " " << alert;
}

void TestAddressBuilder::readsAddress()
{
    QFETCH(QString, address);
    QFETCH(SearchCriteria, expected);
    QCOMPARE(parseSearchAddress("n", address), expected);
}

QTEST_MAIN(TestAddressBuilder)

#include "tst_addressbuilder.moc"
