#include "history/alerts.h"

#include "history/historytext.h"

namespace history {

bool soundsAlert(AlertOn rule, bool asksForAlert, std::int32_t alertCount,
                 const std::optional<NewSince>& fresh)
{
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
    return result + QStringLiteral(" items found");
}

QString trayToolTip(const QString& title, int newSearches, int minutesLeft)
{
    QString text;
    if (newSearches <= 0)
        text = QStringLiteral("%1: no searches with new items").arg(title);
    else if (newSearches == 1)
        text = QStringLiteral("%1: 1 search with new items").arg(title);
    else
        text = QStringLiteral("%1: %2 searches with new items").arg(title).arg(newSearches);
    if (minutesLeft == 1)
        text += QStringLiteral("\nnext run in 1 minute");
    else if (minutesLeft > 1)
        text += QStringLiteral("\nnext run in %1 minutes").arg(minutesLeft);
    return text;
}

} // namespace history
