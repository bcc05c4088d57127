/*
 * Keeps, per origin, a pause until some time, so that fetches of a site that asked to wait are
 * held back without a request. note() starts pauses: a person check gives a kept hold that
 * writeKept() merges into the holds file, and a 429 or 503 with a usable Retry-After gives a pause
 * for this session only. heldBack() first calls readKept(), which takes in the file only when its
 * stamp changed, then find() looks up the origin. Expired pauses stay in the hash and are ignored
 * by comparing with m_now().
 */
#include "runs/hostpauses.h"

#include "runs/keptfile.h"
#include "runs/resultcount.h"

#include <QFile>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <sys/stat.h>

namespace {

// The cap on every Retry-After wait, whether it is given as seconds or as a date.
constexpr qint64 kLongestWait = 3600; // seconds

// An HTTP date in any of its three forms: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"; always UTC.
QDateTime httpDate(const QString& text)
{
    // The weekday goes: Qt would check it against the date, two-digit years included.
    QString date = text.simplified();
    const qsizetype comma = date.indexOf(u',');
    // Drops the weekday: "Sun, 06 Nov 1994 08:49:37 GMT" becomes "06 Nov 1994 08:49:37 GMT", and
    // "Sun Nov  6 08:49:37 1994", once simplified, becomes "Nov 6 08:49:37 1994".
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
        // The zone is matched only as literal text, so the same date and time are rebuilt as UTC.
        return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    }
    return {};
}

// What tells one version of the holds file from another, without reading it.
QByteArray stampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The inode is included, so a file renamed into place counts as changed even with the same
    // size and time. A file that can't be stat'ed gives an empty stamp, which equals the initial
    // m_fileStamp, so nothing is read.
    return QByteArray::number(qint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) +
           ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

} // namespace

HostPauses::HostPauses(Now now, QString holdsFile)
    : m_now(std::move(now)), m_file(std::move(holdsFile))
{
    // Holds that earlier runs wrote apply from the first fetch.
    readKept();
}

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
        // More than nine digits goes straight to the cap, so toLongLong can't overflow: "120"
        // waits 120 s, "99999999999" waits 3600 s.
        const qint64 seconds = text.size() > 9 ? kLongestWait : text.toLongLong(&ok);
        until = now.addSecs(std::min(seconds, kLongestWait));
    } else {
        until = httpDate(text);
        if (!until.isValid())
            return std::nullopt;
        until = std::min(until, now.addSecs(kLongestWait));
    }
    // "0", or a date already past, asks for no wait.
    if (until <= now)
        return std::nullopt;
    return until;
}

std::optional<FetchOutcome> HostPauses::heldBack(const QByteArray& address) const
{
    // Holds that another process wrote since the last read count too; this is why m_pauses and
    // m_fileStamp are mutable.
    readKept();
    if (m_pauses.isEmpty())
        return std::nullopt;
    const Pause* pause = find(originOf(address));
    if (!pause)
        return std::nullopt;
    return pause->outcome;
}

bool HostPauses::paused(const QString& origin) const
{
    return find(origin) != nullptr;
}

const HostPauses::Pause* HostPauses::find(const QString& origin) const
{
    if (m_pauses.isEmpty())
        return nullptr;
    const QDateTime now = m_now();
    const auto pause = m_pauses.constFind(origin);
    if (pause != m_pauses.constEnd() && pause->until > now)
        return &*pause;
    // An http address on the default port would go on to its https origin: Tavrin's own move
    // there, once the site asked for https only.
    const QLatin1String http("http://"), defaultPort(":80");
    if (origin.startsWith(http) && origin.endsWith(defaultPort)) {
        const QString host =
            origin.mid(http.size(), origin.size() - http.size() - defaultPort.size());
        const QString https = QStringLiteral("https://") + host + QStringLiteral(":443");
        const auto secure = m_pauses.constFind(https);
        if (secure != m_pauses.constEnd() && secure->kept && secure->until > now)
            return &*secure;
    }
    return nullptr;
}

void HostPauses::hold(const QString& origin, const Pause& pause)
{
    const auto known = m_pauses.constFind(origin);
    // A pause is never shortened by a later, shorter one.
    if (known != m_pauses.constEnd() && known->until > pause.until)
        return;
    m_pauses.insert(origin, pause);
}

void HostPauses::readKept() const
{
    if (m_file.isEmpty())
        return;
    const QByteArray stamp = stampOf(m_file);
    if (stamp == m_fileStamp)
        return;
    // The stamp is set before the read, so a file that fails to read is not tried again until it
    // changes.
    m_fileStamp = stamp;
    int opens = 0;
    const std::optional<QByteArray> bytes = keptfile::readRegularFile(m_file, MaxFileSize, opens);
    if (!bytes)
        return;
    const QDateTime now = m_now();
    for (const QByteArray& line : bytes->split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // Only lines of exactly three fields count; blank and malformed lines are skipped.
        if (fields.size() != 3)
            continue;
        const QString origin = QString::fromLatin1(fields[0]);
        const QDateTime until =
            QDateTime::fromString(QString::fromLatin1(fields[1]), Qt::ISODate).toUTC();
        bool hasStatus = false;
        const int status = fields[2].toInt(&hasStatus);
        // Nothing lasts beyond one hold from now, whatever the file says.
        if (!until.isValid() || until <= now || !origin.contains(QLatin1String("://")))
            continue;
        const Pause pause{
            std::min(until, now.addSecs(CheckHold)),
            {QStringLiteral("Error"),
             hasStatus && status >= 100 && status <= 999 ? std::optional(status) : std::nullopt,
             PersonCheckReason},
            true};
        const auto known = m_pauses.constFind(origin);
        // A hold from the file replaces a pause already held only when it ends later.
        if (known == m_pauses.constEnd() || known->until < pause.until)
            m_pauses.insert(origin, pause);
    }
}

void HostPauses::writeKept()
{
    if (m_file.isEmpty())
        return;
    // Holds that another Tavrin wrote meanwhile stay.
    readKept();
    const QDateTime now = m_now();
    QList<std::pair<QString, const Pause*>> kept;
    for (auto pause = m_pauses.constBegin(); pause != m_pauses.constEnd(); ++pause) {
        if (pause->kept && pause->until > now)
            kept.append({pause.key(), &pause.value()});
    }
    // Sorting by end time, latest first, makes the cut to MaxKept drop the holds that end soonest.
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return a.second->until > b.second->until; });
    if (kept.size() > MaxKept)
        kept.resize(MaxKept);
    QByteArray bytes;
    for (const auto& [origin, pause] : kept) {
        bytes += origin.toLatin1() + ' ' + pause->until.toUTC().toString(Qt::ISODate).toLatin1() +
                 ' ' +
                 (pause->outcome.httpStatus ? QByteArray::number(*pause->outcome.httpStatus)
                                            : QByteArray("-")) +
                 '\n';
    }
    if (keptfile::replaceFile(m_file, bytes))
        m_fileStamp = stampOf(m_file);
}

FetchOutcome HostPauses::note(const QByteArray& address, FetchOutcome outcome,
                              const QByteArray& retryAfter, const QByteArray& finalAddress)
{
    if (outcome.reason == PersonCheckReason) {
        // Holds for CheckHold from now, whatever the answer's Retry-After says.
        const Pause pause{m_now().addSecs(CheckHold),
                          {QStringLiteral("Error"), outcome.httpStatus, PersonCheckReason},
                          true};
        const QString asked = originOf(address);
        hold(asked, pause);
        // On to https on the same host: that is the origin Tavrin asks from now on.
        const QString reached = finalAddress.isEmpty() ? asked : originOf(finalAddress);
        if (asked.startsWith(QLatin1String("http://")) &&
            reached.startsWith(QLatin1String("https://")) &&
            hostOf(address) == hostOf(finalAddress))
            hold(reached, pause);
        writeKept();
        return pause.outcome;
    }
    // Only 429 and 503 start a pause; other outcomes pass through unchanged.
    if (!outcome.httpStatus || (*outcome.httpStatus != 429 && *outcome.httpStatus != 503))
        return outcome;
    const QDateTime now = m_now();
    const std::optional<QDateTime> until = waitUntil(retryAfter, now);
    if (!until)
        return outcome;
    // The time is shown in the local zone and locale's short format.
    const QString when = QLocale().toString(until->toLocalTime().time(), QLocale::ShortFormat);
    // The site's request says more than what its page lacked.
    outcome.reason = httpStatusText(*outcome.httpStatus) +
                     QStringLiteral(", the site asked to wait until ") + when;
    // The page's count is this search's alone: the others were never asked for.
    hold(originOf(address),
         {*until, FetchOutcome{QStringLiteral("Error"), outcome.httpStatus, outcome.reason}});
    return outcome;
}
