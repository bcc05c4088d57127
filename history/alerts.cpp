/*
 * Decides, under the AlertOn rule, when a search's run or its reminder sounds, and builds the text
 * of its notification and of the tray tooltip. Each function reads only its arguments and shares
 * no state.
 */
#include "history/alerts.h"

#include "history/historytext.h"
#include "runs/counttext.h"
#include "runs/outcome.h"

namespace history {

bool soundsAlert(AlertOn rule, bool asksForAlert, std::int32_t alertCount,
                 const std::optional<NewSince>& fresh)
{
    // No alert is sounded for an address that asks for none or for a count of zero or less,
    // whatever the rule; past that, Found always sounds, and New needs a NewSince value.
    if (!asksForAlert || alertCount <= 0)
        return false;
    return rule == AlertOn::Found || fresh.has_value();
}

bool remindsOfAlert(AlertOn rule, RowIcon icon, bool isNew)
{
    return icon == RowIcon::Alert && (rule == AlertOn::Found || isNew);
}

QString noticeBody(const QString& result, const std::optional<NewSince>& fresh,
                   const QLocale& locale)
{
    if (fresh)
        return newSinceNoticeText(*fresh, locale);
    // The result stays as the page wrote it; its value picks the noun's form.
    const std::optional<double> count = numericValue(result, locale);
    // The noun follows takesSingular of the parsed value; a result that doesn't parse as a number,
    // such as an error text, always takes "items".
    return result + (count && counttext::takesSingular(*count) ? QStringLiteral(" item found")
                                                               : QStringLiteral(" items found"));
}

QString trayToolTip(const QString& title, int newSearches, int minutesLeft)
{
    QString text;
    if (newSearches <= 0)
        text = title + QStringLiteral(": no searches with new items");
    else
        text = title + QStringLiteral(": ") +
               counttext::counted(newSearches, QStringLiteral("%1 search with new items"),
                                  QStringLiteral("%1 searches with new items"));
    if (minutesLeft > 0)
        text += QStringLiteral("\nnext run in ") + counttext::counted(minutesLeft,
                                                                      QStringLiteral("%1 minute"),
                                                                      QStringLiteral("%1 minutes"));
    return text;
}

} // namespace history
