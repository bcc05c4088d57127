/*
 * Recognises a marketplace search address in pasted text and names it. Today's form is tried
 * through TodaysAddress::parse, and the classic form through a host-and-path pattern plus a
 * required query parameter. The name is the searched words, read by whichever parser accepts the
 * address.
 */
#include "editor/pastedsearch.h"

#include "editor/addressreader.h"
#include "editor/todaysform.h"

#include <QRegularExpression>

bool isClassicAddress(const QString& address)
{
    static const QRegularExpression classic(
        QStringLiteral("^https?://([a-z0-9-]+\\.)+ebay\\.[a-z.]+/search/search\\.dll\\?"),
        QRegularExpression::CaseInsensitiveOption);
    return classic.match(address).hasMatch() && address.contains(QLatin1String("&query="));
}

QString searchNameFromAddress(const QString& address)
{
    if (const std::optional<TodaysAddress> todays = TodaysAddress::parse(address))
        return todays->words();
    if (isClassicAddress(address))
        return parseSearchAddress(QString(), address).title.simplified();
    return QString();
}

std::optional<PastedSearch> pastedSearch(const QString& text)
{
    const QString address = text.trimmed();
    // An address is one line; a classic one may hold blanks as typed.
    if (address.isEmpty() || address.contains(u'\n') || address.contains(u'\r') ||
        address.contains(u'\t'))
        return std::nullopt;
    if (!TodaysAddress::parse(address) && !isClassicAddress(address))
        return std::nullopt;
    return PastedSearch{address, searchNameFromAddress(address)};
}
