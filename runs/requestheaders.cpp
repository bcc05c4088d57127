#include "runs/requestheaders.h"

#include "runs/marketsites.h"

#include <algorithm>

QByteArray todaysUserAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (X11; Linux x86_64) Tavrin/" TAVRIN_VERSION);
}

RequestHeaders requestHeadersFor(const QByteArray& address, const QString& userAgent)
{
    const QString text = QString::fromLocal8Bit(address);
    const std::optional<TodaysHead> head = todaysHead(text);
    if (!head)
        return {};
    RequestHeaders headers;
    // A header can't carry a line break or any other control character: such a text is no user
    // agent, and the program's own goes.
    const bool usable = !userAgent.isEmpty() &&
                        std::none_of(userAgent.begin(), userAgent.end(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    headers.userAgent = usable ? userAgent.toUtf8() : todaysUserAgent();
    headers.acceptLanguage = marketSiteOf(head->authority)->language;
    return headers;
}
