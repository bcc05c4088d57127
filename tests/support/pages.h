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

} // namespace pages
