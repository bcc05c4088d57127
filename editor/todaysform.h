#pragma once

#include "editor/searchcriteria.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Today's form of a search address, https://<site host>/sch/i.html?<parameters>, the address a
// browser shows after a search on one of the marketplace's sites. The whole mapping from the
// criteria window to it is this one table; the classic form's are the templates of
// addressbuilder.cpp beside it.
struct TodaysFormTable {
    QString scheme;
    QString path;
    // The parameters, by the criterion each carries.
    QString words;                 // Text1, as typed
    QString matchMode;             // Combo1 (a title in double quotes is an exact phrase)
    QString excludedWords;         // Text2
    QString titlesAndDescriptions; // Check1
    QString category;              // Text6, or Combo2's number
    QString lowestPrice;           // Text3
    QString highestPrice;          // Text4
    QString sortOrder;             // Combo6
    QString location;              // Combo3, with the site's host
    QString postalCode;            // txtZip, when CheckDis is ticked
    QString distance;              // txtDisMiles, when CheckDis is ticked
    // The values of the lists, in list order.
    QStringList matchModes;
    QStringList sortOrders;
    QString titlesOnly;
    QString descriptionsToo;
    // By Combo3's items: the site a search is made on and where its items are located.
    struct Country {
        QString host;
        QString location;
    };
    QList<Country> countries;
    // The site hosts that an address of today's form may have (Edit and Paste take them all) are
    // runs/marketsites.h's, which fetches go by too.
};
const TodaysFormTable& todaysForm();

// Today's address for new criteria, with the alert mark when a sound alert is asked for. Values
// are percent-encoded as UTF-8; the auction currency and the listing kind have no counterpart.
QString buildTodaysAddress(const SearchCriteria& criteria);

// A search address of today's form taken apart, so that what the criteria window doesn't show,
// and every criterion the user leaves alone, is written back exactly as it stood.
class TodaysAddress {
public:
    // Nothing when the address is not of today's form: http or https, a site host of the table,
    // /sch/i.html or /sch/<category path>/<number>/i.html, any query and fragment, and the alert
    // mark at its end.
    static std::optional<TodaysAddress> parse(const QString& address);

    // The criteria the address reads as, from those the freshly loaded window holds: a value no
    // list item shows leaves the list at its starting item.
    SearchCriteria criteria(const QString& name, SearchCriteria loaded) const;

    // The address again after an Edit: the parameters of each criterion that changed from
    // `shown` (what the window showed) to `saved` are rewritten, in place where they stood, and
    // everything else is kept byte for byte, unknown parameters, their order, repeated keys,
    // the fragment and the host included.
    QString rewritten(const SearchCriteria& shown, const SearchCriteria& saved) const;

    // The words searched for, decoded: what a pasted search is named after.
    QString words() const;

private:
    struct Piece {
        QString raw;   // as it stands between the "&"s
        QString key;   // decoded
        QString value; // decoded
    };

    // The decoded value of the first piece with the key; nothing when there is none.
    std::optional<QString> value(const QString& key) const;
    void set(const QString& key, const QString& value);
    void remove(const QString& key);

    QString m_scheme;    // as written, with "://"
    QString m_authority; // as written
    QString m_host;      // lower case
    QString m_path;      // as written
    QString m_pathCategory;
    bool m_hasQuery = false;
    QList<Piece> m_pieces;
    QString m_fragment; // with its "#"
    bool m_alert = false;
    QString m_body; // the address without the alert mark, as it stood
};

// A percent-encoded query value as a browser writes it: UTF-8, a blank as "+".
QString encodeQueryValue(const QString& value);
// A query key or value read back: "+" as a blank, percent escapes as UTF-8.
QString decodeQueryValue(const QString& text);
