#include "editor/addressreader.h"

#include "editor/addressbuilder.h"
#include "editor/categorytable.h"
#include "runs/outcome.h"

QString GetUrlValue(const QString& address, const QString& key)
{
    const qsizetype at = address.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype keyEnd = at + key.size();
    qsizetype end = address.indexOf(u'&', keyEnd);
    if (end < 0)
        end = address.size();
    // The character after the key, normally "=", is skipped whatever it is: a whole character,
    // so that one outside the Basic Multilingual Plane leaves no half of itself behind.
    qsizetype start = keyEnd + 1;
    if (start < address.size() && address.at(keyEnd).isHighSurrogate() &&
        address.at(start).isLowSurrogate())
        ++start;
    return start < end ? address.mid(start, end - start) : QString();
}

namespace {

// The list index whose code is value, or current when no item has it.
int indexOrKeep(const QStringList& codes, const QString& value, int current)
{
    const qsizetype i = codes.indexOf(value);
    return i < 0 ? current : int(i);
}

QString titleWords(QString query)
{
    query.remove(u'"');
    // The exclusion piece follows the first "+".
    const qsizetype plus = query.indexOf(u'+');
    if (plus >= 0)
        query.truncate(plus);
    if (query.startsWith(u'('))
        query.remove(0, 1);
    if (query.endsWith(u')'))
        query.chop(1);
    query.replace(u',', u' ');
    return query;
}

} // namespace

SearchCriteria parseSearchAddress(const QString& name, const QString& address, SearchCriteria c)
{
    c.name = name;
    if (address.endsWith(AlertMark))
        c.soundAlert = true;
    c.title = titleWords(GetUrlValue(address, QStringLiteral("&query")));
    c.searchDescriptions = GetUrlValue(address, QStringLiteral("&srchdesc")) == QLatin1String("y");
    c.excludedWords = GetUrlValue(address, QStringLiteral("&exclude"));
    c.matchMode = indexOrKeep(matchModeCodes(),
                              GetUrlValue(address, QStringLiteral("&search_option")), c.matchMode);

    c.categoryNumber = GetUrlValue(address, QStringLiteral("&category0"));
    const QList<CategoryRow>& categories = categoryTable();
    for (int i = 0; i < categories.size(); ++i) {
        if (categories[i].number == c.categoryNumber) {
            c.category = i;
            break;
        }
    }

    // German addresses carry no country code, so anything unknown reads as Germany.
    c.country = indexOrKeep(countryCodes(), GetUrlValue(address, QStringLiteral("&ebaytag1code")),
                            kCountryGermany);
    c.currency =
        indexOrKeep(currencyCodes(), GetUrlValue(address, QStringLiteral("&ebaycurr")), c.currency);
    c.lowestPrice = GetUrlValue(address, QStringLiteral("&minPrice"));
    c.highestPrice = GetUrlValue(address, QStringLiteral("&maxPrice"));
    c.sortOrder = indexOrKeep(sortValues(), GetUrlValue(address, QStringLiteral("&SortProperty")),
                              c.sortOrder);
    c.listingKind =
        indexOrKeep(listingKindCodes(), GetUrlValue(address, QStringLiteral("&st")), c.listingKind);
    if (GetUrlValue(address, QStringLiteral("&fspt")) == QLatin1String("1"))
        c.byDistance = true;
    c.distance = GetUrlValue(address, QStringLiteral("&sadis"));
    c.postalCode = GetUrlValue(address, QStringLiteral("&fpos"));
    return c;
}
