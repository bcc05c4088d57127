/*
 * Holds the fixed list of today's marketplace hosts, each with its page language, and recognises
 * search addresses of today's form against it. todaysHead splits an address into scheme, authority
 * and path, keeps it only when marketSiteOf finds the authority in the list, then checks the path
 * against the search page's shape. requestFormOf sorts every address by whether todaysHead accepts
 * it.
 */
#include "runs/marketsites.h"

#include <QRegularExpression>

// Built once, on the first call, as a function-local static, so the returned reference stays valid
// for the rest of the program.
const QList<MarketSite>& marketSites()
{
    // The languages are the sites' own (README, "What a request says"); the Belgian site's main
    // host asks which of its two to show.
    static const QList<MarketSite> sites{
        {QStringLiteral("www.ebay.com"), "en-US"},    {QStringLiteral("www.ebay.co.uk"), "en-GB"},
        {QStringLiteral("www.ebay.de"), "de-DE"},     {QStringLiteral("www.ebay.fr"), "fr-FR"},
        {QStringLiteral("www.ebay.it"), "it-IT"},     {QStringLiteral("www.ebay.es"), "es-ES"},
        {QStringLiteral("www.ebay.ca"), "en-CA"},     {QStringLiteral("www.ebay.com.au"), "en-AU"},
        {QStringLiteral("www.ebay.at"), "de-AT"},     {QStringLiteral("www.ebay.ch"), "de-CH"},
        {QStringLiteral("www.ebay.ie"), "en-IE"},     {QStringLiteral("www.ebay.nl"), "nl-NL"},
        {QStringLiteral("www.ebay.be"), ""},          {QStringLiteral("befr.ebay.be"), "fr-BE"},
        {QStringLiteral("benl.ebay.be"), "nl-BE"},    {QStringLiteral("www.ebay.pl"), "pl-PL"},
        {QStringLiteral("www.ebay.com.hk"), "zh-HK"}, {QStringLiteral("www.ebay.com.sg"), "en-SG"},
        {QStringLiteral("www.ebay.com.my"), "en-MY"}, {QStringLiteral("www.ebay.ph"), "en-PH"},
        {QStringLiteral("www.ebay.in"), "en-IN"},
    };
    return sites;
}

std::optional<MarketSite> marketSiteOf(QStringView host)
{
    // A linear search; the first host that matches, ignoring case, is returned.
    for (const MarketSite& site : marketSites()) {
        if (host.compare(site.host, Qt::CaseInsensitive) == 0)
            return site;
    }
    return std::nullopt;
}

std::optional<TodaysHead> todaysHead(QStringView address)
{
    static const QRegularExpression head(QStringLiteral("^(https?://)([^/?#]*)(/[^?#]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // "/sch/Cameras/625/i.html" gives "625"; for "/sch/i.html" the group is unmatched and
    // captured(1) is empty.
    static const QRegularExpression path(
        QStringLiteral("^/sch/(?:(?:[^/]+/)?([0-9]+)/)?i\\.html$"));
    const QRegularExpressionMatch m = head.match(address);
    if (!m.hasMatch() || !marketSiteOf(m.capturedView(2)))
        return std::nullopt;
    const QRegularExpressionMatch p = path.match(m.captured(3));
    if (!p.hasMatch())
        return std::nullopt;
    return TodaysHead{m.captured(1), m.captured(2), m.captured(3), p.captured(1), m.capturedEnd(0)};
}

AddressForm requestFormOf(QStringView address)
{
    return todaysHead(address) ? AddressForm::Today : AddressForm::Classic;
}
