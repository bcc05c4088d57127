#include "runs/hostpauses.h"

#include "runs/resultcount.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kLongestWait = 3600; // seconds

// An HTTP date in any of its three forms: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"; always UTC.
QDateTime httpDate(const QString& text)
{
    // The weekday goes: Qt would check it against the date, two-digit years included.
    QString date = text.simplified();
    const qsizetype comma = date.indexOf(u',');
    date = comma >= 0 ? date.mid(comma + 1).trimmed() : date.section(u' ', 1);
    const QLocale c = QLocale::c();
    for (const char* format :
         {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'", "MMM d HH:mm:ss yyyy"}) {
        QDateTime parsed = c.toDateTime(date, QLatin1String(format));
        if (!parsed.isValid())
            continue;
        // Two-digit years are this century's.
        if (parsed.date().year() < 1970)
            parsed = parsed.addYears(100);
        return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    }
    return {};
}

} // namespace

HostPauses::HostPauses(Now now) : m_now(std::move(now))
{}

QString HostPauses::hostOf(const QByteArray& address)
{
    return QUrl::fromEncoded(address, QUrl::TolerantMode).host().toLower();
}

QString HostPauses::originOf(const QByteArray& address)
{
    const QUrl url = QUrl::fromEncoded(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    const int known = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(known));
}

std::optional<QDateTime> HostPauses::waitUntil(QByteArrayView retryAfter, const QDateTime& now)
{
    const QString text = QString::fromLatin1(retryAfter.trimmed());
    if (text.isEmpty())
        return std::nullopt;
    QDateTime until;
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        // A number of seconds beyond any sensible wait is still the longest one.
        bool ok = false;
        const qint64 seconds = text.size() > 9 ? kLongestWait : text.toLongLong(&ok);
        until = now.addSecs(std::min(seconds, kLongestWait));
    } else {
        until = httpDate(text);
        if (!until.isValid())
            return std::nullopt;
        until = std::min(until, now.addSecs(kLongestWait));
    }
    if (until <= now)
        return std::nullopt;
    return until;
}

std::optional<FetchOutcome> HostPauses::heldBack(const QByteArray& address) const
{
    if (m_pauses.isEmpty())
        return std::nullopt;
    const auto pause = m_pauses.constFind(originOf(address));
    if (pause == m_pauses.constEnd() || pause->until <= m_now())
        return std::nullopt;
    return pause->outcome;
}

bool HostPauses::paused(const QString& origin) const
{
    const auto pause = m_pauses.constFind(origin);
    return pause != m_pauses.constEnd() && pause->until > m_now();
}

FetchOutcome HostPauses::note(const QByteArray& address, FetchOutcome outcome,
                              const QByteArray& retryAfter)
{
    if (!outcome.httpStatus || (*outcome.httpStatus != 429 && *outcome.httpStatus != 503))
        return outcome;
    const QDateTime now = m_now();
    const std::optional<QDateTime> until = waitUntil(retryAfter, now);
    if (!until)
        return outcome;
    const QString when = QLocale().toString(until->toLocalTime().time(), QLocale::ShortFormat);
    // The site's request says more than what its page lacked.
    outcome.reason = httpStatusText(*outcome.httpStatus) +
                     QStringLiteral(", the site asked to wait until ") + when;
    // The page's count is this search's alone: the others were never asked for.
    m_pauses.insert(originOf(address), {*until, FetchOutcome{QStringLiteral("Error"),
                                                             outcome.httpStatus, outcome.reason}});
    return outcome;
}
