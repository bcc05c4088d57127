/*
 * Tests the today's form of search addresses from four sides: building one from SearchCriteria and
 * reading it back, the eBay editor window opening and saving addresses, spotting a search address
 * in pasted text, and converting classic addresses to today's form. The Editor fixture builds an
 * eBay window over a FakeDesktopServices and two strings that a save overwrites. Tests find the
 * window's widgets by object name, set them, and click Command1 to save. Most tests are
 * data-driven: a _data slot fills QTest columns, and Change columns carry lambdas that edit the
 * form between opening and saving.
 */
#include "controls/buttonex/buttonex.h"
#include "editor/addressbuilder.h"
#include "editor/conversion.h"
#include "editor/ebay.h"
#include "editor/pastedsearch.h"
#include "editor/todaysform.h"
#include "tests/editor/criteriatostring.h"
#include "tests/support/fakedesktopservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <functional>

// Registers SearchCriteria with Qt's metatype system, without which
// QTest::addColumn<SearchCriteria> cannot hold it in a data table.
Q_DECLARE_METATYPE(SearchCriteria)

namespace {

// Fixture that owns one editor window and everything the window is built from. A save writes its
// results into searchName and searchURL, which start with placeholder text so that a save writing
// nothing shows up as a mismatch.
struct Editor {
    // The window is built last because it is declared after services, searchName and searchURL, so
    // those members already exist when it receives them; declaring window earlier would pass it
    // members that are not yet constructed.
    explicit Editor(AddressForm form = AddressForm::Today)
        : window(services, searchName, searchURL, nullptr, form)
    {}
    FakeDesktopServices services;
    QString searchName = QStringLiteral("left from before");
    QString searchURL = QStringLiteral("http://left.from/before");
    eBay window;

    // Looks a widget up by its object name among all the window's descendants; findChild gives
    // null when no child has that name, and the helpers below use the result without checking.
    template <typename T> T* child(const char* name)
    {
        return window.findChild<T*>(QLatin1String(name));
    }
    QLineEdit* box(const char* name) { return child<QLineEdit>(name); }
    QComboBox* list(const char* name) { return child<QComboBox>(name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(name); }
    // Saving goes through a real left click on the Command1 button, so it takes the same path as a
    // user pressing it.
    void save() { QTest::mouseClick(child<ButtonEx>("Command1"), Qt::LeftButton); }
};

using Change = std::function<void(Editor&)>;

// Start of a US-site search address; rows append the query after the '?'.
const QString Com = QStringLiteral("https://www.ebay.com/sch/i.html?");

// Two searches with most criteria set, and today's addresses they give.
const SearchCriteria GermanLego{.title = "lego technic",
                                .matchMode = 1,
                                .searchDescriptions = false,
                                .excludedWords = "duplo",
                                .category = 22,
                                .categoryNumber = "220",
                                .country = 3,
                                .sortOrder = 2,
                                .lowestPrice = "10",
                                .highestPrice = "50",
                                .soundAlert = true};
// The trailing space is the alert mark that soundAlert = true produces. matchMode 1 gives
// _in_kw=2, sortOrder 2 gives _sop=15, country 3 gives the .de host, and the typed category number
// 220 becomes _sacat.
const QString GermanLegoToday =
    QStringLiteral("https://www.ebay.de/sch/i.html?_nkw=lego+technic&_in_kw=2&_ex_kw=duplo&"
                   "LH_TitleDesc=0&_sacat=220&_udlo=10&_udhi=50&_sop=15&LH_PrefLoc=1 ");
const SearchCriteria BritishPotter{.title = "harry potter",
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
                                   .postalCode = "AB1 2CD"};
// Currency and listing kind are set in the criteria but appear nowhere in the address, because
// today's form has no parameters for them. The distance gives _stpos with the blank as '+' and
// then _sadis. There is no trailing space, since soundAlert is not set.
const QString BritishPotterToday =
    QStringLiteral("https://www.ebay.co.uk/sch/i.html?_nkw=harry+potter&_in_kw=3&_ex_kw=dvd&"
                   "LH_TitleDesc=0&_sacat=267&_sop=10&LH_PrefLoc=1&_stpos=AB1+2CD&_sadis=25");

} // namespace

// Must sit at global scope, outside the anonymous namespace, so QTest columns can hold the Change
// lambdas.
Q_DECLARE_METATYPE(Change)

// Today's form of a search address: built from the criteria, read back, and written back by an
// Edit exactly as it stood where the user changed nothing.
class TestTodaysForm : public QObject {
    Q_OBJECT

public:
    // Run by QTEST_MAIN before the application starts; in Qt's test mode, standard paths point to
    // test locations, so the window cannot read or write the user's real files.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    // Each *_data slot fills the table for the slot of the same name, which QTest then runs once
    // per row.
    void criteriaToAddress_data();
    void criteriaToAddress();
    void newSearchThroughTheWindow();
    void addressToCriteria_data();
    void addressToCriteria();
    void editSavedUnchangedKeepsEveryByte_data();
    void editSavedUnchangedKeepsEveryByte();
    void editRewritesOnlyWhatChanged_data();
    void editRewritesOnlyWhatChanged();
    void editKeepsTheFormOfTheAddress_data();
    void editKeepsTheFormOfTheAddress();
    void tipsOfTheCriteriaLeftOut();
    void pasted_data();
    void pasted();
    void convertedFromClassic_data();
    void convertedFromClassic();
};

void TestTodaysForm::criteriaToAddress_data()
{
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("address");

    // The smallest criteria show the defaults every new search spells out: _in_kw=1,
    // LH_TitleDesc=1, _sacat=0, _sop=1 and LH_PrefLoc=1.
    QTest::newRow("new search, words only")
        << SearchCriteria{.title = "ipod"}
        << Com + "_nkw=ipod&_in_kw=1&LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1";
    QTest::newRow("any word, Germany, prices, lowest first, alert")
        << GermanLego << GermanLegoToday;
    QTest::newRow("exact phrase, United Kingdom, newly listed, distance")
        << BritishPotter << BritishPotterToday;
    // country 0 keeps the .com host but switches LH_PrefLoc to 2, and sortOrder 3 maps to _sop=16.
    QTest::newRow("any country: worldwide on the US site, highest first")
        << SearchCriteria{.title = "radio", .country = 0, .sortOrder = 3}
        << Com + "_nkw=radio&_in_kw=1&LH_TitleDesc=1&_sacat=0&_sop=16&LH_PrefLoc=2";
    // A quoted title forces _in_kw=3 even though matchMode is left at its default; the quotes
    // themselves are escaped as %22.
    QTest::newRow("a title in double quotes is a phrase")
        << SearchCriteria{.title = "\"red radio\""}
        << Com + "_nkw=%22red+radio%22&_in_kw=3&LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1";
    // Each character is percent-encoded from its UTF-8 bytes, e.g. é becomes %C3%A9, and &, %, +,
    // # and = are escaped so none of them can end the value early. Blanks become '+'.
    QTest::newRow("UTF-8 and characters that would end a value")
        << SearchCriteria{.title = "caf\u00e9 & cr\u00e8me 50% +1 #2 a=b \U0001F600"}
        << Com + "_nkw=caf%C3%A9+%26+cr%C3%A8me+50%25+%2B1+%232+a%3Db+%F0%9F%98%80&_in_kw=1&"
                 "LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1";
    // The typed number 6000 beats the list row for category 1, and the host stays .com.
    QTest::newRow("a typed category number wins, motors has no site of its own")
        << SearchCriteria{.title = "car", .category = 1, .categoryNumber = "6000"}
        << Com + "_nkw=car&_in_kw=1&LH_TitleDesc=1&_sacat=6000&_sop=1&LH_PrefLoc=1";
    // With the number box empty, category 7 supplies the list's own number, 11116.
    QTest::newRow("an emptied number box: the list's number")
        << SearchCriteria{.title = "coin", .category = 7, .categoryNumber = ""}
        << Com + "_nkw=coin&_in_kw=1&LH_TitleDesc=1&_sacat=11116&_sop=1&LH_PrefLoc=1";
    // Leading, trailing and doubled blanks each become one '+', so " a  b " gives +a++b+.
    QTest::newRow("blanks kept as typed")
        << SearchCriteria{.title = " a  b "}
        << Com + "_nkw=+a++b+&_in_kw=1&LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1";
}

void TestTodaysForm::criteriaToAddress()
{
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, address);
    // Builds the address first; the rest checks that parsing it gives the criteria back.
    QCOMPARE(buildTodaysAddress(criteria), address);
    // And it reads back as it was entered, but for what today's form has no place for.
    const std::optional<TodaysAddress> read = TodaysAddress::parse(address);
    QVERIFY(read);
    // Starts the expected value from the input and changes only what the address cannot carry or
    // what parsing settles differently.
    SearchCriteria back = criteria;
    // Currency and listing kind return to a default SearchCriteria's values because the address
    // has no parameters for them.
    back.currency = SearchCriteria().currency;
    back.listingKind = SearchCriteria().listingKind;
    // Reading _in_kw=3 back gives matchMode 2, which is why a quoted title expects 2 whatever
    // matchMode it was built with.
    if (criteria.title.startsWith(u'"') && criteria.title.endsWith(u'"'))
        back.matchMode = 2;
    // An emptied number box reads back as the number written into _sacat, 11116 in the only row
    // that empties it.
    back.categoryNumber =
        criteria.categoryNumber.isEmpty() ? QStringLiteral("11116") : criteria.categoryNumber;
    QCOMPARE(read->criteria(criteria.name, SearchCriteria()), back);
}

// Drives the window as a user would, with keystrokes, list choices and a click, and checks what a
// save writes.
void TestTodaysForm::newSearchThroughTheWindow()
{
    // The window builds today's form unless told otherwise.
    Editor e;
    QCOMPARE(e.window.addressForm(), AddressForm::Today);
    QTest::keyClicks(e.box("Text1"), QStringLiteral("red radio"));
    // Combo3 row 1 selects the .co.uk host seen in the expected address.
    e.list("Combo3")->setCurrentIndex(1);
    // Check2 is the alert box; ticking it adds the trailing space.
    e.check("Check2")->setChecked(true);
    e.save();
    // The fake services record any message the window shows; an empty list means the save went
    // through without complaint.
    QVERIFY(e.services.messages.isEmpty());
    QCOMPARE(e.searchName, QStringLiteral("red radio"));
    QCOMPARE(e.searchURL,
             QStringLiteral("https://www.ebay.co.uk/sch/i.html?_nkw=red+radio&_in_kw=1&"
                            "LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1 "));

    // When built for the classic form, the window saves exactly what buildSearchAddress makes from
    // the same criteria.
    Editor classic(AddressForm::Classic);
    QTest::keyClicks(classic.box("Text1"), QStringLiteral("ipod"));
    classic.save();
    QCOMPARE(classic.searchURL, buildSearchAddress(SearchCriteria{.title = "ipod"}));
}

void TestTodaysForm::addressToCriteria_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<SearchCriteria>("criteria");

    // Parameters the form has no field for, such as _from and _trksid, are ignored. An absent
    // LH_TitleDesc reads as searchDescriptions false.
    QTest::newRow("the browser's plain search")
        << Com + "_from=R40&_trksid=p2380057.m570.l1313&_nkw=red+radio&_sacat=0"
        << SearchCriteria{.title = "red radio", .searchDescriptions = false};
    // Lowercase hex and %20 decode just like uppercase hex and '+', and LH_TitleDesc=1 leaves
    // searchDescriptions at its default.
    QTest::newRow("percent escapes, lowercase hex, UTF-8")
        << Com + "_nkw=caf%c3%a9%20noir&_ex_kw=%E2%82%AC&LH_TitleDesc=1"
        << SearchCriteria{.title = "caf\u00e9 noir", .excludedWords = "\u20ac"};
    // _in_kw=4, _sop=12 and LH_PrefLoc=98 match no list row, so each list falls back to its first
    // item.
    QTest::newRow("values no list shows: the lists' starting items")
        << Com + "_nkw=x&_in_kw=4&_sop=12&LH_PrefLoc=98"
        << SearchCriteria{.title = "x", .searchDescriptions = false};
    QTest::newRow("United Kingdom, German site, worldwide")
        << QStringLiteral("https://www.ebay.co.uk/sch/i.html?_nkw=x&LH_PrefLoc=1")
        << SearchCriteria{.title = "x", .searchDescriptions = false, .country = 1};
    // The scheme and the order of parameters do not affect how the address is read.
    QTest::newRow("Germany") << QStringLiteral("http://www.ebay.de/sch/i.html?LH_PrefLoc=1&_nkw=x")
                             << SearchCriteria{
                                    .title = "x", .searchDescriptions = false, .country = 3};
    // LH_PrefLoc=2 gives country 0 whatever the host.
    QTest::newRow("any country") << Com + "_nkw=x&LH_PrefLoc=2"
                                 << SearchCriteria{
                                        .title = "x", .searchDescriptions = false, .country = 0};
    // A host the country list does not know leaves the country at its default.
    QTest::newRow("another site shows the starting country")
        << QStringLiteral("https://www.ebay.fr/sch/i.html?_nkw=x&LH_PrefLoc=1")
        << SearchCriteria{.title = "x", .searchDescriptions = false};
    // With no _sacat, the number between /sch/ and /i.html in the path supplies the category
    // number.
    QTest::newRow("category from the path")
        << QStringLiteral("https://www.ebay.de/sch/Konsolen/139971/i.html?_nkw=ps5")
        << SearchCriteria{.title = "ps5", .searchDescriptions = false, .categoryNumber = "139971"};
    // _sacat=260 matches list row 20, _sop=10 gives sortOrder 1, and _in_kw=2 gives matchMode 1.
    // Prices are kept as the text typed, so 9.50 keeps its trailing zero.
    QTest::newRow("a known category selects its row")
        << Com + "_nkw=x&_sacat=260&_sop=10&_in_kw=2&_udlo=5&_udhi=9.50"
        << SearchCriteria{.title = "x",
                          .matchMode = 1,
                          .searchDescriptions = false,
                          .category = 20,
                          .categoryNumber = "260",
                          .sortOrder = 1,
                          .lowestPrice = "5",
                          .highestPrice = "9.50"};
    QTest::newRow("distance") << Com + "_nkw=x&_stpos=AB1+2CD&_sadis=25"
                              << SearchCriteria{.title = "x",
                                                .searchDescriptions = false,
                                                .byDistance = true,
                                                .distance = "25",
                                                .postalCode = "AB1 2CD"};
    // An empty _sadis leaves the distance box unticked but still fills in the postal code.
    QTest::newRow("a postal code without a distance is shown, not ticked")
        << Com + "_nkw=x&_stpos=10001&_sadis="
        << SearchCriteria{.title = "x", .searchDescriptions = false, .postalCode = "10001"};
    // Of two _nkw values the first wins. The fragment is ignored, and the trailing space after it
    // still sets the alert.
    QTest::newRow("first of repeated keys, fragment, alert mark")
        << Com + "_nkw=a&_nkw=b#item "
        << SearchCriteria{.title = "a", .searchDescriptions = false, .soundAlert = true};
}

void TestTodaysForm::addressToCriteria()
{
    QFETCH(QString, address);
    QFETCH(SearchCriteria, criteria);
    criteria.name = QStringLiteral("Saved");
    Editor e;
    // ParseURL loads a saved search by name and address into the window's widgets, the same path
    // an Edit takes.
    e.window.ParseURL(QStringLiteral("Saved"), address);
    QCOMPARE(e.window.addressForm(), AddressForm::Today);
    // criteria() reports what the widgets hold, including the name passed to ParseURL.
    QCOMPARE(e.window.criteria(), criteria);
}

void TestTodaysForm::editSavedUnchangedKeepsEveryByte_data()
{
    QTest::addColumn<QString>("address");
    // Each address carries something that a rebuild from the widgets would lose: unknown
    // parameters, %20 or lowercase escapes, empty values, a stray '&&', a fragment, an uppercase
    // host, a trailing space, a category path, or values no list shows.
    const QStringList addresses{
        Com + "_nkw=ipod&_in_kw=1&LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1",
        Com + "_from=R40&_trksid=p2380057.m570.l1313&_nkw=red+radio&_sacat=0&rt=nc&LH_BIN=1",
        Com + "_nkw=red%20radio&_sacat=0&LH_ItemCondition=3000&LH_Sold=1&LH_Complete=1&_ipg=240",
        Com + "_nkw=caf%c3%a9&_in_kw=4&_sop=12&LH_PrefLoc=98&_pgn=2 ",
        Com + "_nkw=a&_nkw=b&_sacat=&_udlo=&_udhi=&_ex_kw=&&x#top",
        Com + "_nkw=x&_stpos=10001&_sadis=&_fspt=1",
        Com + "_nkw=x&_stpos=AB1+2CD&_sadis=25",
        QStringLiteral("HTTPS://WWW.EBAY.COM/sch/i.html?_nkw=x"),
        QStringLiteral("http://www.ebay.co.uk/sch/i.html?_nkw=x&LH_PrefLoc=2"),
        QStringLiteral("https://www.ebay.fr/sch/i.html?_nkw=x"),
        QStringLiteral("https://www.ebay.de/sch/Konsolen/139971/i.html?toolid=10001&_nkw=ps5&"
                       "_in_kw=1&_ex_kw=&_sacat=1249&_udlo=350&_udhi=900&LH_BIN=1&_sadis=15&"
                       "_stpos=85570&_sargn=-1%26saslc%3D1&_salic=77&_sop=10&_dmd=1&_ipg=60"),
        QStringLiteral("https://www.ebay.com.au/sch/i.html?_nkw=guitar+effects+pedals&_sacat=3858&"
                       "LH_TitleDesc=0&_odkw=guitar+pedals&_osacat=3858"),
        QStringLiteral("https://www.ebay.com/sch/i.html?_nkw=%22exact+words%22&_in_kw=1"),
    };
    for (const QString& a : addresses)
        QTest::newRow(qPrintable(a)) << a;
}

void TestTodaysForm::editSavedUnchangedKeepsEveryByte()
{
    QFETCH(QString, address);
    Editor e;
    e.window.ParseURL(QStringLiteral("Saved"), address);
    // Saves with nothing touched; the saved address must then equal the loaded one byte for byte.
    e.save();
    QVERIFY2(e.services.messages.isEmpty(), qPrintable(e.services.messages.join(u'|')));
    QCOMPARE(e.searchURL, address);
    QCOMPARE(e.searchName, QStringLiteral("Saved"));
}

void TestTodaysForm::editRewritesOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("saved");

    // Its _from, LH_ItemCondition and rt parameters, its _sop=12 that no list shows, its %20 and
    // its #x fragment must all survive edits that do not touch them.
    const QString pasted =
        Com + "_from=R40&_nkw=red%20radio&_sacat=0&LH_ItemCondition=3000&_sop=12&rt=nc#x";
    // The changed value is rewritten in place with the form's own encoding, '+' for a blank, while
    // every other byte stays as it was.
    QTest::newRow("words: in place, encoded our way")
        << pasted << Change([](Editor& e) { e.box("Text1")->setText("blue radio"); })
        << Com + "_from=R40&_nkw=blue+radio&_sacat=0&LH_ItemCondition=3000&_sop=12&rt=nc#x";
    QTest::newRow("sort: picked, in place")
        << pasted << Change([](Editor& e) { e.list("Combo6")->setCurrentIndex(1); })
        << Com + "_from=R40&_nkw=red%20radio&_sacat=0&LH_ItemCondition=3000&_sop=10&rt=nc#x";
    // A parameter the address lacked is appended after the last one and before the fragment.
    QTest::newRow("exclusion: added at the end")
        << pasted << Change([](Editor& e) { e.box("Text2")->setText("case"); })
        << Com + "_from=R40&_nkw=red%20radio&_sacat=0&LH_ItemCondition=3000&_sop=12&rt=nc&"
                 "_ex_kw=case#x";
    QTest::newRow("alert mark only")
        << pasted << Change([](Editor& e) { e.check("Check2")->setChecked(true); }) << pasted + " ";
    QTest::newRow("alert mark taken off")
        << pasted + " " << Change([](Editor& e) { e.check("Check2")->setChecked(false); })
        << pasted;
    // Combo3 row 3 changes the host to .de and appends LH_PrefLoc=1, which the address did not
    // have.
    QTest::newRow("country: the host and the location")
        << pasted << Change([](Editor& e) { e.list("Combo3")->setCurrentIndex(3); })
        << QStringLiteral("https://www.ebay.de/sch/i.html?_from=R40&_nkw=red%20radio&_sacat=0&"
                          "LH_ItemCondition=3000&_sop=12&rt=nc&LH_PrefLoc=1#x");
    // The .fr host survives because the country was not changed. Text4 is the highest price, so
    // _udhi is appended.
    QTest::newRow("another site stays while the country does")
        << QStringLiteral("https://www.ebay.fr/sch/i.html?_nkw=x")
        << Change([](Editor& e) { e.box("Text4")->setText("20"); })
        << QStringLiteral("https://www.ebay.fr/sch/i.html?_nkw=x&_udhi=20");
    // Picking Combo2 row 22 drops the /Konsolen/139971 path segment and appends _sacat=220.
    QTest::newRow("category: the path's number goes")
        << QStringLiteral("https://www.ebay.de/sch/Konsolen/139971/i.html?_nkw=ps5&_sop=10")
        << Change([](Editor& e) { e.list("Combo2")->setCurrentIndex(22); })
        << QStringLiteral("https://www.ebay.de/sch/i.html?_nkw=ps5&_sop=10&_sacat=220");
    // Only the first _nkw is rewritten, later copies are removed, and the unrelated x=1 stays
    // where it was.
    QTest::newRow("repeated key: the first rewritten, the others go")
        << Com + "_nkw=a&x=1&_nkw=b" << Change([](Editor& e) { e.box("Text1")->setText("c"); })
        << Com + "_nkw=c&x=1";
    // Text3 is the lowest price; clearing it removes _udlo entirely rather than leaving an empty
    // value.
    QTest::newRow("price emptied: its parameter goes")
        << Com + "_nkw=x&_udlo=5&_udhi=9" << Change([](Editor& e) { e.box("Text3")->clear(); })
        << Com + "_nkw=x&_udhi=9";
    QTest::newRow("titles and descriptions")
        << Com + "_nkw=x" << Change([](Editor& e) { e.check("Check1")->setChecked(true); })
        << Com + "_nkw=x&LH_TitleDesc=1";
    // Unticking the distance removes both _stpos and _sadis but keeps _fspt.
    QTest::newRow("distance ticked off")
        << Com + "_nkw=x&_stpos=AB1+2CD&_sadis=25&_fspt=1"
        << Change([](Editor& e) { e.check("CheckDis")->setChecked(false); })
        << Com + "_nkw=x&_fspt=1";
    // Typing quotes both encodes them and adds _in_kw=3, because a quoted title means an exact
    // phrase.
    QTest::newRow("quotes typed: exact phrase")
        << Com + "_nkw=x+y" << Change([](Editor& e) { e.box("Text1")->setText("\"x y\""); })
        << Com + "_nkw=%22x+y%22&_in_kw=3";
    // Combo5 and Combo4 hold criteria that today's form has no parameters for, so changing them
    // leaves the address as it was.
    QTest::newRow("currency and listing kind change nothing") << pasted << Change([](Editor& e) {
        e.list("Combo5")->setCurrentIndex(0);
        e.list("Combo4")->setCurrentIndex(2);
    }) << pasted;
    // Row 0 is what _sop=12 showed, so moving the list away and back must leave the address
    // unchanged: an edit is judged by the final value, not by a list having been touched.
    QTest::newRow("a list set back to what it showed changes nothing")
        << pasted << Change([](Editor& e) {
               e.list("Combo6")->setCurrentIndex(2);
               e.list("Combo6")->setCurrentIndex(0);
           })
        << pasted;
}

void TestTodaysForm::editRewritesOnlyWhatChanged()
{
    QFETCH(QString, address);
    QFETCH(Change, change);
    QFETCH(QString, saved);
    Editor e;
    e.window.ParseURL(QStringLiteral("Saved"), address);
    // The change runs between loading and saving, as a user's edit would.
    change(e);
    e.save();
    // On failure, joins any messages the window showed into the report.
    QVERIFY2(e.services.messages.isEmpty(), qPrintable(e.services.messages.join(u'|')));
    QCOMPARE(e.searchURL, saved);
}

void TestTodaysForm::editKeepsTheFormOfTheAddress_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kept");
    // A classic address, built here from criteria, with its alert mark.
    const QString classic = buildSearchAddress(SearchCriteria{.title = "ipod", .soundAlert = true});
    QTest::newRow("classic, given today")
        << int(AddressForm::Today) << classic << int(AddressForm::Classic);
    QTest::newRow("today's, given classic")
        << int(AddressForm::Classic) << Com + "_nkw=ipod" << int(AddressForm::Today);
    // An address of neither form is read as classic, even by a window built for today's form.
    QTest::newRow("neither: read as classic, as always")
        << int(AddressForm::Today) << QStringLiteral("http://127.0.0.1/s?query=ipod")
        << int(AddressForm::Classic);
}

void TestTodaysForm::editKeepsTheFormOfTheAddress()
{
    QFETCH(int, given);
    QFETCH(QString, address);
    QFETCH(int, kept);
    // given is the form the window is built with; ParseURL must switch it to the loaded address's
    // form.
    Editor e{AddressForm(given)};
    e.window.ParseURL(QStringLiteral("Saved"), address);
    QCOMPARE(int(e.window.addressForm()), kept);
    // Only classic addresses containing search.dll are also saved and compared byte for byte; this
    // skips the local address, which is of neither form.
    if (kept == int(AddressForm::Classic) && address.contains(QLatin1String("search.dll"))) {
        e.save();
        QCOMPARE(e.searchURL, address);
    }
}

void TestTodaysForm::tipsOfTheCriteriaLeftOut()
{
    Editor today;
    // In today's form, the currency and listing-kind lists, Combo5 and Combo4, and the widgets
    // Label10 and Label9 explain through their tooltips that today's site has no place for these
    // criteria.
    for (const char* name : {"Combo5", "Label10", "Combo4", "Label9"})
        QVERIFY2(today.window.findChild<QWidget*>(name)->toolTip().contains("Today's site has no"),
                 name);
    Editor classic(AddressForm::Classic);
    for (const char* name : {"Combo5", "Label10", "Combo4", "Label9"})
        QVERIFY2(classic.window.findChild<QWidget*>(name)->toolTip().isEmpty(), name);
    // An Edit follows the address's form.
    today.window.ParseURL("x", buildSearchAddress(SearchCriteria{.title = "x"}));
    QVERIFY(today.list("Combo5")->toolTip().isEmpty());
    classic.window.ParseURL("x", Com + "_nkw=x");
    QVERIFY(!classic.list("Combo5")->toolTip().isEmpty());
}

void TestTodaysForm::pasted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");

    // Surrounding blanks and the newline are trimmed from the address. The name is taken from the
    // decoded words.
    QTest::newRow("today's, blanks around") << "  " + Com + "_nkw=red+radio&_sacat=0\n"
                                            << true << Com + "_nkw=red+radio&_sacat=0"
                                            << "red radio";
    // The address is kept as pasted, escapes and all, while the name comes out as "café noir" with
    // a single blank.
    QTest::newRow("another site, http")
        << "http://www.ebay.com.au/sch/i.html?_nkw=caf%C3%A9++noir" << true
        << "http://www.ebay.com.au/sch/i.html?_nkw=caf%C3%A9++noir"
        << "caf\u00e9 noir";
    // A category path with no words is still a search; its name is empty.
    QTest::newRow("category path, no words")
        << "https://www.ebay.de/sch/Konsolen/139971/i.html" << true
        << "https://www.ebay.de/sch/Konsolen/139971/i.html"
        << "";
    const QString classic = buildSearchAddress(
        SearchCriteria{.title = "lego technic", .matchMode = 1, .searchDescriptions = false});
    QTest::newRow("classic") << classic << true << classic << "lego technic";
    // An eBay address that is not a search page is rejected.
    QTest::newRow("an item page") << "https://www.ebay.com/itm/123456789" << false << ""
                                  << "";
    QTest::newRow("another shop") << "https://www.example.com/sch/i.html?_nkw=x" << false << ""
                                  << "";
    // The host must be eBay's own; a host that only begins with an eBay name is rejected.
    QTest::newRow("a look-alike host")
        << "https://www.ebay.com.evil.example/sch/i.html?_nkw=x" << false << ""
        << "";
    // Text holding more than one line is rejected, even when each line is a search address.
    QTest::newRow("two lines") << Com + "_nkw=x\n" + Com + "_nkw=y" << false << ""
                               << "";
    QTest::newRow("words") << "red radio" << false << ""
                           << "";
    QTest::newRow("nothing") << "" << false << ""
                             << "";
}

void TestTodaysForm::pasted()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, address);
    QFETCH(QString, name);
    // pastedSearch returns nothing when the text is not taken, and otherwise the address and the
    // name to open it with.
    const std::optional<PastedSearch> p = pastedSearch(text);
    QCOMPARE(p.has_value(), taken);
    if (!p)
        return;
    QCOMPARE(p->address, address);
    QCOMPARE(p->name, name);
    // Opened as the paste opens it and saved at once, it is the address as pasted.
    Editor e;
    // Opens the paste just as it would be opened, so the following save can be compared with the
    // pasted address.
    e.window.ParseURL(p->name, p->address);
    QTest::keyClicks(e.box("Text1"), e.box("Text1")->text().isEmpty() ? "x" : "");
    // Only rows with a name are saved; a search with no words is not saved here.
    if (!name.isEmpty()) {
        e.save();
        QCOMPARE(e.searchURL, address);
        QCOMPARE(e.searchName, name);
    }
}

void TestTodaysForm::convertedFromClassic_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("converted");
    QTest::addColumn<QString>("problem");
    // A classic search becomes today's search of the same criteria, alert mark and all; what
    // today's form has no place for (the currency, the listing kind) is left out.
    QTest::newRow("German site, prices, any word, alert")
        << buildSearchAddress(GermanLego) << GermanLegoToday << "";
    QTest::newRow("United Kingdom, exact phrase, distance, currency and kind left out")
        << buildSearchAddress(BritishPotter) << BritishPotterToday << "";
    // Criteria that cannot be read yield the message that would have rejected them in the editor,
    // prefixed with "its criteria can't be read: ".
    QTest::newRow("no words to search for")
        << buildSearchAddress(SearchCriteria{.title = ""}) << ""
        << "its criteria can't be read: 'Words in Title' is a required field";
    QTest::newRow("distance without a postal code")
        << buildSearchAddress(SearchCriteria{.title = "x", .byDistance = true, .distance = "5"})
        << ""
        << "its criteria can't be read: Please enter a Zip or Postal code";
    QTest::newRow("not the classic service")
        << "http://127.0.0.1/s?query=ipod"
        << ""
        << "its address is not one of the classic search service";
    // An address already in today's form is not converted and is reported as such.
    QTest::newRow("already today's") << Com + "_nkw=x"
                                     << ""
                                     << "it already searches today's site";
}

void TestTodaysForm::convertedFromClassic()
{
    QFETCH(QString, address);
    QFETCH(QString, converted);
    QFETCH(QString, problem);
    const Conversion c = convertToToday(QStringLiteral("Saved"), address);
    QCOMPARE(c.address, converted);
    QCOMPARE(c.problem, problem);
    // alreadyToday must be set for the row whose address starts with the US prefix and for no
    // other row, including the rows that fail.
    QCOMPARE(c.alreadyToday, address.startsWith(Com));
}

// Makes the test executable's main function, which also calls initMain before the application
// object is created.
QTEST_MAIN(TestTodaysForm)

#include "tst_todaysform.moc"
