/*
 * Turns a search's stretches, latest first, into tooltip lines, a change line, new-since texts and
 * CSV. Every time is moved into the given zone before its date or time is taken. The toolTipText
 * taking fresh puts the new-since line above the plain tooltip. csv is csvHeader followed by
 * csvLines, so an export written a page at a time gives the same text.
 */
#include "history/historytext.h"

#include "runs/counttext.h"
#include "runs/outcome.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace history {

namespace {

const QString kDash = QStringLiteral(" \u2013 ");

// The locale's short date with a two-digit year: the tooltip has little room.
QString dateText(const QDate& date, const QLocale& locale)
{
    // Only a four-digit year is shortened, as in dd/MM/yyyy becoming dd/MM/yy; a format with other
    // year forms is left as it is.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    format.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    return locale.toString(date, format);
}

QString timeText(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, QLocale::ShortFormat);
}

QString numberText(double value, const QLocale& locale)
{
    // Whole values below 1e15 print as integers with the locale's grouping, so 17.0 shows as 17;
    // other values get 12 significant digits, as in 2.5.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return locale.toString(qint64(value));
    return locale.toString(value, 'g', 12);
}

QString csvField(const QString& field)
{
    static const QString special = QStringLiteral(",\"\r\n");
    // A field is quoted when it holds a comma, quote, CR or LF, or starts or ends with a space;
    // inner quotes are doubled, so a"b becomes "a""b".
    const bool quote =
        std::any_of(field.begin(), field.end(), [](QChar c) { return special.contains(c); }) ||
        field.startsWith(u' ') || field.endsWith(u' ');
    if (!quote)
        return field;
    QString quoted = field;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString outcomeText(const FetchOutcome& outcome)
{
    // With neither a reason nor a result the text is "no page".
    if (outcome.reason.isEmpty())
        return outcome.result.isEmpty() ? QStringLiteral("no page") : outcome.result;
    // A page that failed to open leaves no result text: the reason says it all.
    return outcome.result.isEmpty() ? outcome.reason : outcome.result + kDash + outcome.reason;
}

QString momentText(const QDateTime& moment, const QLocale& locale, const QTimeZone& zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    return dateText(local.date(), locale) + u' ' + timeText(local.time(), locale);
}

QString periodText(const QDateTime& firstRun, const QDateTime& lastRun, const QLocale& locale,
                   const QTimeZone& zone)
{
    const QDateTime first = firstRun.toTimeZone(zone);
    const QDateTime last = lastRun.toTimeZone(zone);
    const QString firstTime = timeText(first.time(), locale);
    QString text = dateText(first.date(), locale) + u' ' + firstTime;
    // A stretch within one day shows its end time only when it reads differently from its start.
    // Two runs in the same minute give a single time.
    if (last.date() != first.date())
        text += kDash + dateText(last.date(), locale) + u' ' + timeText(last.time(), locale);
    else if (const QString lastTime = timeText(last.time(), locale); lastTime != firstTime)
        text += kDash + lastTime;
    return text;
}

QString stretchLine(const Stretch& stretch, const QLocale& locale, const QTimeZone& zone)
{
    const QString runs = counttext::counted(stretch.runs, QStringLiteral("%1 run"),
                                            QStringLiteral("%1 runs"), locale);
    return periodText(stretch.firstRun, stretch.lastRun, locale, zone) + QStringLiteral("  ") +
           outcomeText(stretch.outcome) + QStringLiteral(" (") + runs + u')';
}

QString changeText(const QList<Stretch>& stretches, const QDateTime& now, const QLocale& locale,
                   const QTimeZone& zone)
{
    std::optional<double> latest;
    // Stretches without a count are skipped. The first count is the latest, and later equal counts
    // are passed over; the first different one is subtracted from it. Latest 17 and an older 14
    // whose last run was 01:14 today give "+3 since 01:14". A fall carries the number's own minus
    // sign.
    for (const Stretch& s : stretches) {
        const std::optional<double> value = numericValue(s.outcome.result, locale);
        if (!value)
            continue;
        if (!latest) {
            latest = value;
            continue;
        }
        if (*value == *latest)
            continue;
        const double delta = *latest - *value;
        const QString number = numberText(delta, locale);
        const QString signedNumber = delta > 0 ? locale.positiveSign() + number : number;
        const QDateTime since = s.lastRun.toTimeZone(zone);
        QString when = timeText(since.time(), locale);
        if (since.date() != now.toTimeZone(zone).date())
            when = dateText(since.date(), locale) + u' ' + when;
        return QStringLiteral("%1 since %2").arg(signedNumber, when);
    }
    return {};
}

QString toolTipText(const QList<Stretch>& stretches, const QDateTime& now, const QLocale& locale,
                    const QTimeZone& zone)
{
    QStringList lines;
    // Lists at most ToolTipOutcomes stretches, but the change line looks through all of them.
    for (const Stretch& s : stretches.first(std::min<qsizetype>(stretches.size(), ToolTipOutcomes)))
        lines << stretchLine(s, locale, zone);
    if (const QString change = changeText(stretches, now, locale, zone); !change.isEmpty())
        lines << change;
    return lines.join(u'\n');
}

QString newSinceText(const NewSince& fresh, const QDateTime& now, const QLocale& locale,
                     const QTimeZone& zone)
{
    const QDateTime seen = fresh.seen.at.toTimeZone(zone);
    const QString day =
        locale.toString(seen.date(), seen.date().year() == now.toTimeZone(zone).date().year()
                                         ? QStringLiteral("d MMM")
                                         : QStringLiteral("d MMM yyyy"));
    return QStringLiteral("%1 new since you looked (%2 in all, seen %3 %4)")
        .arg(numberText(fresh.count, locale), numberText(fresh.latest, locale), day,
             timeText(seen.time(), locale));
}

QString newSinceNoticeText(const NewSince& fresh, const QLocale& locale)
{
    return QStringLiteral("%1 new since you looked, %2 in all")
        .arg(numberText(fresh.count, locale), numberText(fresh.latest, locale));
}

QString toolTipText(const QList<Stretch>& stretches, const std::optional<NewSince>& fresh,
                    const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    const QString rest = toolTipText(stretches, now, locale, zone);
    // A count of zero or less adds no new-since line.
    if (!fresh || fresh->count <= 0)
        return rest;
    const QString first = newSinceText(*fresh, now, locale, zone);
    return rest.isEmpty() ? first : first + u'\n' + rest;
}

QString withNotice(const QString& toolTip, const QString& notice)
{
    // When either part is empty the other comes back alone, with no blank line.
    if (notice.isEmpty() || toolTip.isEmpty())
        return toolTip + notice;
    return toolTip + u'\n' + notice;
}

QString csvHeader()
{
    return QStringLiteral("From,To,Runs,Result,Reason\r\n");
}

QString csv(const QList<Stretch>& stretches, const QTimeZone& zone)
{
    return csvHeader() + csvLines(stretches, zone);
}

QString csvLines(const QList<Stretch>& stretches, const QTimeZone& zone)
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString text;
    // Times are in the zone with seconds and the run count is plain. Only result and reason can
    // need quoting.
    for (const Stretch& s : stretches) {
        text += QStringList{s.firstRun.toTimeZone(zone).toString(format),
                            s.lastRun.toTimeZone(zone).toString(format), QString::number(s.runs),
                            csvField(s.outcome.result), csvField(s.outcome.reason)}
                    .join(u',') +
                QStringLiteral("\r\n");
    }
    return text;
}

} // namespace history
