#pragma once

#include <QByteArray>

// Result pages for the tests: filler around the piece of script that carries the count.
namespace pages {

inline QByteArray filler(qsizetype size)
{
    // No double quote in it, so only the count's own quotes can close a value.
    static const QByteArray line = "<td class=item><a href=/itm/1>vintage radio</a></td>\n";
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    bytes.truncate(size);
    return bytes;
}

inline QByteArray count(const QByteArray& value)
{
    return "var searchResultTotal = \"" + value + "\";";
}

inline const QByteArray tooMany = "Your search would return too many items";

// A page of the given size whose count script begins at offset `at`.
inline QByteArray withCountAt(qsizetype at, qsizetype size, const QByteArray& value = "1,234")
{
    const QByteArray script = count(value);
    return filler(at) + script + filler(std::max<qsizetype>(0, size - at - script.size()));
}

// Today's result pages, written from the public shape of the site's: the count in a heading above
// the results, "No exact matches found" and the items matching fewer words after a count of 0,
// and the check page the site answers with when it wants to see a person.
inline QByteArray heading(const QByteArray& count, const QByteArray& rest = " results for radio")
{
    return "<h1 class=\"srp-controls__count-heading\"><span class=\"BOLD\">" + count + "</span>" +
           rest + "</h1>";
}

// A page of the given size whose count heading begins at offset `at`.
inline QByteArray withHeadingAt(qsizetype at, qsizetype size, const QByteArray& count = "1,234")
{
    const QByteArray h = heading(count);
    return filler(at) + h + filler(std::max<qsizetype>(0, size - at - h.size()));
}

// Items below the results, each with a number of its own that is not the count.
inline QByteArray fewerWordsItems()
{
    return "<li class=\"srp-river-answer\"><h2>Results matching fewer words</h2></li>"
           "<li class=\"s-item\"><span class=\"s-item__title\">Radio 1,999 model</span>"
           "<span class=\"s-item__price\">$12.50</span><span>27 watching</span></li>" +
           filler(3000);
}

inline QByteArray noExactMatch()
{
    return "<html><head><title>radio | eBay</title></head><body>" + heading("0") +
           "<div class=\"srp-save-null-search\"><h3 class=\"srp-save-null-search__heading\">"
           "No exact matches found</h3></div>" +
           fewerWordsItems() + "</body></html>";
}

inline QByteArray personCheck()
{
    return "<!DOCTYPE html><html><head><title>Pardon Our Interruption...</title></head><body>"
           "<h1>Pardon Our Interruption...</h1><p>Something about your browser made us think "
           "you were a bot. 3 reasons:</p>" +
           filler(2000) + "</body></html>";
}

} // namespace pages
