#pragma once

#include "runs/addressform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The marketplace's sites of today, each with the language its pages are written in: the one
// list of the hosts that an address of today's form may have (the criteria window's reader and
// Paste take them all), and what a fetch of such an address says it reads (Accept-Language).
struct MarketSite {
    QString host;
    // A language tag; empty where the site itself asks which of its languages to show.
    QByteArray language;
};
const QList<MarketSite>& marketSites();
// The site of a host, in any case; none for a host that is not one of them.
std::optional<MarketSite> marketSiteOf(QStringView host);

// The front of a search address of today's form: http or https, one of the sites' hosts alone
// (no port, no user), and the search page's path, /sch/i.html or /sch/<category path>/<number>/
// i.html. The query and the fragment follow at `end`.
struct TodaysHead {
    QString scheme;    // as written, with "://"
    QString authority; // as written
    QString path;      // as written
    // The category number of the path; empty for /sch/i.html.
    QString pathCategory;
    qsizetype end = 0;
};
// Nothing for an address of any other kind.
std::optional<TodaysHead> todaysHead(QStringView address);

// The form of an address as far as fetching it goes: Today for a search page of today's sites
// (todaysHead), Classic for every other address, the classic search service's and any other.
AddressForm requestFormOf(QStringView address);
