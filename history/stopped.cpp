/*
 * Decides from a search's stretches, latest first, whether it has stopped working, and words the
 * notices. failed defines a failure. stoppedWorking adds up the leading failed stretches and
 * checks them against StoppedRuns and StoppedSeconds.
 */
#include "history/stopped.h"

#include "history/historytext.h"

namespace history {

bool failed(const FetchOutcome& outcome)
{
    return outcome.result.isEmpty() || outcome.result == u"Error";
}

std::optional<Stopped> stoppedWorking(const QList<Stretch>& stretches)
{
    qint64 runs = 0;
    const Stretch* first = nullptr;
    // For example: latest 2 failed runs, then 2 failed runs whose first was 30 hours before the
    // latest run, then a success. That gives 4 runs of at least 3, over 30 hours of at least 24,
    // so the search is stopped since that older first run.
    for (const Stretch& s : stretches) {
        if (!failed(s.outcome))
            break;
        runs += s.runs;
        first = &s;
    }
    // first stays null for an empty list or a latest stretch that worked, so front() is reached
    // only on a non-empty list.
    if (!first || runs < StoppedRuns ||
        first->firstRun.secsTo(stretches.front().lastRun) < StoppedSeconds)
        return std::nullopt;
    const FetchOutcome& latest = stretches.front().outcome;
    // When the latest outcome has no reason, its outcome text serves as the reason.
    return Stopped{first->firstRun, latest.reason.isEmpty() ? outcomeText(latest) : latest.reason};
}

QString stoppedText(const QString& name, const Stopped& stopped, const QDateTime& now,
                    const QLocale& locale, const QTimeZone& zone)
{
    const QDateTime since = stopped.since.toTimeZone(zone);
    const QString day =
        locale.toString(since.date(), since.date().year() == now.toTimeZone(zone).date().year()
                                          ? QStringLiteral("d MMM")
                                          : QStringLiteral("d MMM yyyy"));
    return QStringLiteral("%1 has not worked since %2 %3: %4")
        .arg(name, day, locale.toString(since.time(), QLocale::ShortFormat), stopped.reason);
}

QString stoppedLine(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return QStringLiteral("%1 has stopped working").arg(names.front());
    return QStringLiteral("%1 searches have stopped working: %2")
        .arg(names.size())
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace history
