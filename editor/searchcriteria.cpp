/*
 * Fixed code lists that map a list control's item index to the value an address writes. Each list
 * is built once, on first call, and the same object is returned afterwards, so callers may keep
 * the reference.
 */
#include "editor/searchcriteria.h"

const QStringList& matchModeCodes()
{
    static const QStringList codes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    return codes;
}

const QStringList& countryCodes()
{
    // There are three entries for four countries, so Germany's index lies past the end and finds
    // no code.
    static const QStringList codes{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("1")};
    return codes;
}

const QStringList& currencyCodes()
{
    static const QStringList codes{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("999")};
    return codes;
}

const QStringList& sortValues()
{
    static const QStringList values{QStringLiteral("MetaEndSort"), QStringLiteral("MetaNewSort"),
                                    QStringLiteral("MetaLowestPriceSort"),
                                    QStringLiteral("MetaHighestPriceSort")};
    return values;
}

const QStringList& listingKindCodes()
{
    // Not in list order: the marketplace numbers the gallery "1" and picture previews "2".
    static const QStringList codes{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1")};
    return codes;
}
