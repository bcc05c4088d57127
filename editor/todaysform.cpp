/*
 * Maps search criteria to and from today's address form, using the single todaysForm table.
 * buildTodaysAddress writes a fresh address. TodaysAddress::parse splits an existing one into
 * head, query pieces (raw, decoded key, decoded value) and fragment. criteria reads the window's
 * values out of those pieces, and rewritten applies only the criteria changed between what the
 * window showed and what was saved.
 */
#include "editor/todaysform.h"

#include "editor/addressbuilder.h"
#include "editor/categorytable.h"
#include "runs/marketsites.h"
#include "runs/outcome.h"

#include <QRegularExpression>
#include <QUrl>

const TodaysFormTable& todaysForm()
{
    // The sources of every value are named in the README ("Today's marketplace").
    static const TodaysFormTable table{
        .scheme = QStringLiteral("https"),
        .path = QStringLiteral("/sch/i.html"),
        .words = QStringLiteral("_nkw"),
        .matchMode = QStringLiteral("_in_kw"),
        .excludedWords = QStringLiteral("_ex_kw"),
        .titlesAndDescriptions = QStringLiteral("LH_TitleDesc"),
        .category = QStringLiteral("_sacat"),
        .lowestPrice = QStringLiteral("_udlo"),
        .highestPrice = QStringLiteral("_udhi"),
        .sortOrder = QStringLiteral("_sop"),
        .location = QStringLiteral("LH_PrefLoc"),
        .postalCode = QStringLiteral("_stpos"),
        .distance = QStringLiteral("_sadis"),
        // All words, any word, exact phrase.
        .matchModes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
        // Ending soonest, newly listed, price + postage lowest first, highest first.
        .sortOrders = {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("15"),
                       QStringLiteral("16")},
        .titlesOnly = QStringLiteral("0"),
        .descriptionsToo = QStringLiteral("1"),
        // Any Country, United Kingdom, United States, Germany: worldwide, or the site's country.
        .countries = {{QStringLiteral("www.ebay.com"), QStringLiteral("2")},
                      {QStringLiteral("www.ebay.co.uk"), QStringLiteral("1")},
                      {QStringLiteral("www.ebay.com"), QStringLiteral("1")},
                      {QStringLiteral("www.ebay.de"), QStringLiteral("1")}},
    };
    return table;
}

QString encodeQueryValue(const QString& value)
{
    // Blanks are excluded from escaping and then turned into "+", so "a b&c" becomes "a+b%26c".
    QByteArray bytes = QUrl::toPercentEncoding(value, " ");
    bytes.replace(' ', '+');
    return QString::fromLatin1(bytes);
}

QString decodeQueryValue(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // "+" is replaced before percent decoding, so a literal plus written as %2B comes back as "+"
    // and not as a blank.
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

namespace {

bool isQuoted(const QString& title)
{
    return title.startsWith(u'"') && title.endsWith(u'"');
}

// The match mode a title goes out with: one typed in double quotes is a phrase.
QString matchModeOf(const SearchCriteria& c)
{
    // A quoted title overrides Combo1: index 2 of matchModes is the exact-phrase value "3",
    // whatever item the list holds.
    if (isQuoted(c.title))
        return todaysForm().matchModes.value(2);
    return todaysForm().matchModes.value(c.matchMode);
}

QString categoryOf(const SearchCriteria& c)
{
    // An empty Text6 falls back to the number of the category row at Combo2's index; a typed
    // number wins.
    return c.categoryNumber.isEmpty() ? categoryTable().value(c.category).number : c.categoryNumber;
}

QString distanceOf(const SearchCriteria& c)
{
    // Both texts are joined by a newline so that distance 10 with postal code 5 differs from 105
    // with an empty code. When unticked this gives an empty string whatever the texts hold.
    return c.byDistance ? c.distance + u'\n' + c.postalCode : QString();
}

QString piece(const QString& key, const QString& value)
{
    return key + u'=' + encodeQueryValue(value);
}

} // namespace

QString buildTodaysAddress(const SearchCriteria& c)
{
    const TodaysFormTable& t = todaysForm();
    // An index outside the table falls back to row 2, the United States entry.
    const TodaysFormTable::Country& country = t.countries.value(c.country, t.countries.value(2));
    QStringList pieces{piece(t.words, c.title), piece(t.matchMode, matchModeOf(c))};
    if (!c.excludedWords.isEmpty())
        pieces << piece(t.excludedWords, c.excludedWords);
    pieces << piece(t.titlesAndDescriptions,
                    c.searchDescriptions ? t.descriptionsToo : t.titlesOnly)
           << piece(t.category, categoryOf(c));
    if (!c.lowestPrice.isEmpty())
        pieces << piece(t.lowestPrice, c.lowestPrice);
    if (!c.highestPrice.isEmpty())
        pieces << piece(t.highestPrice, c.highestPrice);
    pieces << piece(t.sortOrder, t.sortOrders.value(c.sortOrder))
           << piece(t.location, country.location);
    // Postal code goes before distance, and neither is written unless CheckDis is ticked.
    if (c.byDistance)
        pieces << piece(t.postalCode, c.postalCode) << piece(t.distance, c.distance);
    QString address =
        t.scheme + QStringLiteral("://") + country.host + t.path + u'?' + pieces.join(u'&');
    if (c.soundAlert)
        address += AlertMark;
    return address;
}

std::optional<TodaysAddress> TodaysAddress::parse(const QString& address)
{
    TodaysAddress a;
    // The trailing alert mark is cut off first, so the head, query and fragment are read from the
    // body alone.
    a.m_alert = address.endsWith(AlertMark);
    a.m_body = a.m_alert ? address.chopped(1) : address;
    const std::optional<TodaysHead> head = todaysHead(a.m_body);
    if (!head)
        return std::nullopt;
    a.m_scheme = head->scheme;
    a.m_authority = head->authority;
    a.m_host = a.m_authority.toLower();
    a.m_path = head->path;
    a.m_pathCategory = head->pathCategory;

    QString rest = a.m_body.sliced(head->end);
    // Everything from the first "#" on is the fragment and is split off before the query is read.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        a.m_fragment = rest.sliced(hash);
        rest.truncate(hash);
    }
    if (rest.startsWith(u'?')) {
        a.m_hasQuery = true;
        // Each piece keeps its raw text so that it can be written back byte for byte. A piece
        // without "=" uses its whole text as the key and has an empty value, and a lone "?" yields
        // one empty piece.
        for (const QString& raw : rest.sliced(1).split(u'&')) {
            const qsizetype eq = raw.indexOf(u'=');
            a.m_pieces.append({raw, decodeQueryValue(eq < 0 ? raw : raw.first(eq)),
                               eq < 0 ? QString() : decodeQueryValue(raw.sliced(eq + 1))});
        }
    }
    return a;
}

std::optional<QString> TodaysAddress::value(const QString& key) const
{
    for (const Piece& p : m_pieces) {
        if (p.key == key)
            return p.value;
    }
    return std::nullopt;
}

QString TodaysAddress::words() const
{
    return value(todaysForm().words).value_or(QString()).simplified();
}

SearchCriteria TodaysAddress::criteria(const QString& name, SearchCriteria c) const
{
    const TodaysFormTable& t = todaysForm();
    // The window's current item is kept when the key is absent or the list lacks the value; for
    // example, _sop=12 leaves sortOrder where it was.
    const auto indexIn = [](const QStringList& values, const std::optional<QString>& v, int kept) {
        const qsizetype i = v ? values.indexOf(*v) : -1;
        return i < 0 ? kept : int(i);
    };
    c.name = name;
    c.soundAlert = m_alert;
    c.title = value(t.words).value_or(QString());
    c.matchMode = indexIn(t.matchModes, value(t.matchMode), c.matchMode);
    c.searchDescriptions = value(t.titlesAndDescriptions) == t.descriptionsToo;
    c.excludedWords = value(t.excludedWords).value_or(QString());

    QString category = value(t.category).value_or(QString());
    // The query's category comes first; the number from the path is used only when _sacat is
    // missing or empty.
    if (category.isEmpty())
        category = m_pathCategory;
    if (!category.isEmpty()) {
        c.categoryNumber = category;
        const QList<CategoryRow>& rows = categoryTable();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].number == category) {
                c.category = i;
                break;
            }
        }
    }

    const std::optional<QString> location = value(t.location);
    for (int i = 0; i < t.countries.size(); ++i) {
        if (t.countries[i].host == m_host && location == t.countries[i].location) {
            c.country = i;
            break;
        }
    }
    c.lowestPrice = value(t.lowestPrice).value_or(QString());
    c.highestPrice = value(t.highestPrice).value_or(QString());
    c.sortOrder = indexIn(t.sortOrders, value(t.sortOrder), c.sortOrder);

    c.postalCode = value(t.postalCode).value_or(QString());
    c.distance = value(t.distance).value_or(QString());
    // Ticked only where Save takes it as it is, so that an Edit saved unchanged changes nothing.
    SearchCriteria near{.title = QStringLiteral("x"),
                        .byDistance = true,
                        .distance = c.distance,
                        .postalCode = c.postalCode};
    c.byDistance = !c.postalCode.isEmpty() && !checkCriteria(near);
    return c;
}

void TodaysAddress::set(const QString& key, const QString& value)
{
    // The raw piece is rebuilt with both key and value encoded, so only the pieces set here lose
    // their original spelling.
    const QString raw = piece(encodeQueryValue(key), value);
    bool placed = false;
    // The first piece with the key is replaced where it stands and later ones are removed. i
    // advances only when nothing was removed. A key not present is appended at the end.
    for (qsizetype i = 0; i < m_pieces.size();) {
        if (m_pieces[i].key != key) {
            ++i;
        } else if (!placed) {
            m_pieces[i] = {raw, key, value};
            placed = true;
            ++i;
        } else {
            // A repeated key would say otherwise.
            m_pieces.removeAt(i);
        }
    }
    if (!placed)
        m_pieces.append({raw, key, value});
}

void TodaysAddress::remove(const QString& key)
{
    m_pieces.removeIf([&key](const Piece& p) { return p.key == key; });
}

QString TodaysAddress::rewritten(const SearchCriteria& shown, const SearchCriteria& saved) const
{
    const TodaysFormTable& t = todaysForm();
    TodaysAddress a = *this;
    bool changed = false;
    const auto setOrRemove = [&a](const QString& key, const QString& value) {
        if (value.isEmpty())
            a.remove(key);
        else
            a.set(key, value);
    };

    if (shown.title != saved.title) {
        a.set(t.words, saved.title);
        changed = true;
    }
    // Match mode is compared as the value it writes, so quoting a title that was already an exact
    // phrase changes nothing.
    if (matchModeOf(shown) != matchModeOf(saved)) {
        a.set(t.matchMode, matchModeOf(saved));
        changed = true;
    }
    if (shown.excludedWords != saved.excludedWords) {
        setOrRemove(t.excludedWords, saved.excludedWords);
        changed = true;
    }
    if (shown.searchDescriptions != saved.searchDescriptions) {
        a.set(t.titlesAndDescriptions, saved.searchDescriptions ? t.descriptionsToo : t.titlesOnly);
        changed = true;
    }
    if (categoryOf(shown) != categoryOf(saved)) {
        a.set(t.category, categoryOf(saved));
        // A category in the path would contradict the new one.
        if (!a.m_pathCategory.isEmpty()) {
            a.m_path = t.path;
            a.m_pathCategory.clear();
        }
        changed = true;
    }
    if (shown.country != saved.country) {
        const TodaysFormTable::Country& country = t.countries.value(saved.country);
        a.m_authority = country.host;
        a.set(t.location, country.location);
        changed = true;
    }
    if (shown.lowestPrice != saved.lowestPrice) {
        setOrRemove(t.lowestPrice, saved.lowestPrice);
        changed = true;
    }
    if (shown.highestPrice != saved.highestPrice) {
        setOrRemove(t.highestPrice, saved.highestPrice);
        changed = true;
    }
    if (shown.sortOrder != saved.sortOrder) {
        a.set(t.sortOrder, t.sortOrders.value(saved.sortOrder));
        changed = true;
    }
    if (distanceOf(shown) != distanceOf(saved)) {
        if (saved.byDistance) {
            a.set(t.postalCode, saved.postalCode);
            a.set(t.distance, saved.distance);
        } else {
            a.remove(t.postalCode);
            a.remove(t.distance);
        }
        changed = true;
    }

    // When nothing changed, the body is returned exactly as it stood, including escapes the
    // decoded pieces don't record.
    QString body = m_body;
    if (changed) {
        QStringList raws;
        for (const Piece& p : a.m_pieces)
            raws << p.raw;
        body = a.m_scheme + a.m_authority + a.m_path;
        // A "?" is kept if the original had one, even when every piece was removed.
        if (a.m_hasQuery || !raws.isEmpty())
            body += u'?' + raws.join(u'&');
        body += a.m_fragment;
    }
    // The alert mark follows the saved tick, not the parsed one, and is applied even when nothing
    // else changed.
    return saved.soundAlert ? body + AlertMark : body;
}
