/*
 * Turns the criteria window's entries into a classic search address, and decides whether they may
 * be saved. checkCriteria reports the first entry at fault. buildSearchAddress derives a
 * match-mode code and shapes the title to it. It then picks one of three endpoint kinds and joins
 * a list of pieces that depends on the kind and on whether the country is Germany. List choices
 * become codes through shared lookup lists indexed by list position. The address reader maps back
 * from the same lists, so the pieces written here are the ones it looks for.
 */
#include "editor/addressbuilder.h"

#include "editor/categorytable.h"
#include "runs/outcome.h"

namespace {

const QString kDoubleQuote = QStringLiteral("\"");

// The text without the spaces at its ends; tabs and other blanks stay, as typed.
QString withoutEndSpaces(const QString& text)
{
    // Two indexes close in from the ends. For an all-space text they meet, and the slice is empty,
    // so "   " gives "".
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.sliced(first, last - first);
}

// A distance may stand between spaces, and nothing else around it makes it a number.
bool isDistanceNumber(const QString& text, const QLocale& locale)
{
    // Only plain spaces go, so " 25 " reaches the parse as "25", while " \t25" keeps its tab and
    // is refused before any parse.
    const QString core = withoutEndSpaces(text);
    if (core.isEmpty() || core.front().isSpace() || core.back().isSpace())
        return false;
    return numericValue(core, locale).has_value();
}

struct Endpoint {
    QString host;
    QString start;
};

// Both starts end in "query=", and every piece list begins with the title, so the title becomes
// the query's value.
const QString kPlainStart = QStringLiteral("/search/search.dll?MfcISAPICommand=GetResult&query=");
const QString kAnyWordsStart =
    QStringLiteral("/search/search.dll?MfcISAPICommand=GetResult&ht=1&ebaytag1=ebayreg&query=");

enum class Kind { Description, AnyWords, Title };

// Descriptions are searched on their own hosts; title and any-words searches share the main one.
Endpoint endpoint(bool german, Kind kind)
{
    // Only Germany changes the domain; every other choice, Any Country included, uses the com
    // hosts.
    const QString tld = german ? QStringLiteral("de") : QStringLiteral("com");
    switch (kind) {
    case Kind::Description:
        return {QStringLiteral("search-desc.ebay.") + tld, kPlainStart};
    case Kind::AnyWords:
        return {QStringLiteral("search.ebay.") + tld, kAnyWordsStart};
    case Kind::Title:
        break;
    }
    return {QStringLiteral("search.ebay.") + tld, kPlainStart};
}

QString matchModeCode(const SearchCriteria& c)
{
    // A title typed in double quotes is a phrase whatever the list says.
    if (c.title.startsWith(kDoubleQuote) && c.title.endsWith(kDoubleQuote))
        return QStringLiteral("3");
    // QStringList::value gives an empty string for an index outside the list, such as -1. An empty
    // mode matches neither "3" nor "2", so the title goes in as typed on the title endpoint.
    return matchModeCodes().value(c.matchMode);
}

QString titleText(const QString& title, const QString& mode)
{
    QString text = title;
    // For example, red bike becomes "red bike". A title that already has one of the quotes gets
    // only the missing one.
    if (mode == QLatin1String("3")) {
        if (!text.startsWith(kDoubleQuote))
            text.prepend(kDoubleQuote);
        if (!text.endsWith(kDoubleQuote))
            text.append(kDoubleQuote);
    } else if (mode == QLatin1String("2")) {
        // For example, " red  bike " trims to "red  bike", each space becomes a comma
        // ("red,,bike"), and then "(red,,bike)". The reader's titleWords undoes the parentheses
        // and commas.
        text = withoutEndSpaces(text);
        text.replace(u' ', u',');
        if (!text.startsWith(u'('))
            text.prepend(u'(');
        if (!text.endsWith(u')'))
            text.append(u')');
    }
    return text;
}

QString categoryValue(const SearchCriteria& c)
{
    // An index outside the table gives an empty number. Any non-empty typed number replaces the
    // listed one, and the motors test runs after that, so a typed 6000 also gets the site.
    QString value = categoryTable().value(c.category).number;
    if (!c.categoryNumber.isEmpty())
        value = c.categoryNumber;
    // The motors category lives on its own site.
    if (value == QLatin1String("6000"))
        value += QStringLiteral("&siteID=100");
    return value;
}

} // namespace

std::optional<CriteriaProblem> checkCriteria(const SearchCriteria& c, const QLocale& locale)
{
    // Distance, then postal code, are checked only when searching by distance, and the title comes
    // last. Each check returns at once, so only the first problem is reported.
    if (c.byDistance) {
        if (c.distance.isEmpty())
            return CriteriaProblem{QStringLiteral("Please enter a distance in miles"),
                                   CriteriaField::Distance};
        if (!isDistanceNumber(c.distance, locale))
            return CriteriaProblem{QStringLiteral("Only numbers allowed for distance"),
                                   CriteriaField::Distance};
        if (c.postalCode.isEmpty())
            return CriteriaProblem{QStringLiteral("Please enter a Zip or Postal code"),
                                   CriteriaField::PostalCode};
    }
    // Blanks count as an entry here.
    if (c.title.isEmpty())
        return CriteriaProblem{QStringLiteral("'Words in Title' is a required field"),
                               CriteriaField::Title};
    return std::nullopt;
}

QString searchNameOf(const SearchCriteria& c)
{
    return c.name.isEmpty() ? c.title : c.name;
}

QString buildSearchAddress(const SearchCriteria& c)
{
    const QString mode = matchModeCode(c);
    const QString title = titleText(c.title, mode);
    // Excluded words also extend the query value, after a "+", a minus sign and percent-encoded
    // parentheses. The reader cuts the title at that first "+".
    const QString exclusion =
        c.excludedWords.isEmpty()
            ? QString()
            : QStringLiteral("+-%28") + c.excludedWords + QStringLiteral("%29");
    const QString distance = c.byDistance ? QStringLiteral("&fspt=1&sadis=") + c.distance +
                                                QStringLiteral("&fpos=") + c.postalCode
                                          : QString();
    const QString option = QStringLiteral("&search_option=") + mode;
    const QString descExclude = QStringLiteral("&srchdesc=y&exclude=") + c.excludedWords;
    const QString exclude = QStringLiteral("&exclude=") + c.excludedWords;
    const QString anyExclude = QStringLiteral("&search_option=2&exclude=") + c.excludedWords;
    const QString category = QStringLiteral("&category0=") + categoryValue(c);
    const QString country =
        QStringLiteral("&ebaytag1=ebayctry&ebaytag1code=") + countryCodes().value(c.country);
    // This lacks the ebaytag1=ebayctry part that country carries, because the any-words start
    // already sets ebaytag1.
    const QString anyCountry = QStringLiteral("&ebaytag1code=") + countryCodes().value(c.country);
    const QString currency = QStringLiteral("&ebaycurr=") + currencyCodes().value(c.currency);
    const QString minPrice = QStringLiteral("&minPrice=") + c.lowestPrice;
    const QString maxPrice = QStringLiteral("&maxPrice=") + c.highestPrice;
    const QString sort = QStringLiteral("&SortProperty=") + sortValues().value(c.sortOrder);
    const QString kindCode = QStringLiteral("&st=") + listingKindCodes().value(c.listingKind);

    // A German address leaves out the country piece in every kind. The reader takes a missing
    // country code as Germany, so the choice reads back unchanged.
    const bool german = c.country == kCountryGermany;
    // Descriptions win: a description search in any-words mode uses the description host, with
    // option carrying "2" and the title in parenthesised comma form.
    const Kind kind = c.searchDescriptions         ? Kind::Description
                      : mode == QLatin1String("2") ? Kind::AnyWords
                                                   : Kind::Title;

    QStringList pieces;
    switch (kind) {
    case Kind::Description:
        if (german)
            pieces = {title,    exclusion, option, descExclude, category, currency,
                      minPrice, maxPrice,  sort,   distance,    kindCode};
        else
            pieces = {title,    exclusion, option,   descExclude, category, country,
                      currency, minPrice,  maxPrice, sort,        distance, kindCode};
        break;
    case Kind::AnyWords:
        if (german)
            pieces = {title, anyExclude, category, minPrice, maxPrice, kindCode, sort};
        else
            pieces = {title, anyExclude, category, minPrice, maxPrice, anyCountry, kindCode, sort};
        break;
    case Kind::Title:
        if (german)
            pieces = {title,    exclusion, option, exclude,  category, currency,
                      minPrice, maxPrice,  sort,   distance, kindCode};
        else
            pieces = {title,    exclusion, option,   exclude, category, country,
                      currency, minPrice,  maxPrice, sort,    distance, kindCode};
        break;
    }

    const Endpoint ep = endpoint(german, kind);
    // The alert mark goes after the fixed tail, at the very end, because the reader finds it with
    // endsWith.
    QString address = QStringLiteral("http://") + ep.host + ep.start + pieces.join(QString()) +
                      QStringLiteral("&frpp=200");
    if (c.soundAlert)
        address += AlertMark;
    return address;
}
