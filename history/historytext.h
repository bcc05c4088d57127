#pragma once

#include "history/seen.h"
#include "history/stretch.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// What the list's tooltip and the History window say about a search's history. Stretches come
// latest first, as HistoryStore hands them out; times are shown in the given zone.
namespace history {

// How many outcomes the tooltip lists, and how far back it looks for the count before the latest.
inline constexpr int ToolTipOutcomes = 5;
inline constexpr int ToolTipLookBack = 64;

// The count ("17"), or what came instead and why ("Error – HTTP 429 Too Many Requests").
QString outcomeText(const FetchOutcome& outcome);

// "13/12/26 01:15": a moment in the locale's short date (two-digit year) and short time.
QString momentText(const QDateTime& moment, const QLocale& locale, const QTimeZone& zone);

// "13/12/26 01:15", "13/12/26 01:15 – 01:43", or both dates when the stretch spans midnight.
QString periodText(const QDateTime& firstRun, const QDateTime& lastRun, const QLocale& locale,
                   const QTimeZone& zone);

// "13/12/26 01:15 – 01:43  17 (29 runs)".
QString stretchLine(const Stretch& stretch, const QLocale& locale, const QTimeZone& zone);

// How the latest count differs from the count before it that differs, and since when that one
// held: "+3 since 01:14" (the date too when it is not today). Empty without two such counts.
QString changeText(const QList<Stretch>& stretches, const QDateTime& now, const QLocale& locale,
                   const QTimeZone& zone);

// The row's tooltip: the latest outcomes, one a line, and the change line; empty without history.
QString toolTipText(const QList<Stretch>& stretches, const QDateTime& now,
                    const QLocale& locale = QLocale(),
                    const QTimeZone& zone = QTimeZone::systemTimeZone());

// "3 new since you looked (15 in all, seen 12 Dec 14:05)": a new search's tooltip begins with it.
// The day of the seen time has its year when it is not the year of now.
QString newSinceText(const NewSince& fresh, const QDateTime& now, const QLocale& locale = QLocale(),
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

// "3 new since you looked, 15 in all": the notification of a new search.
QString newSinceNoticeText(const NewSince& fresh, const QLocale& locale = QLocale());

// The tooltip of a search that may be new: the new-since line first when it is, then the rest.
QString toolTipText(const QList<Stretch>& stretches, const std::optional<NewSince>& fresh,
                    const QDateTime& now, const QLocale& locale = QLocale(),
                    const QTimeZone& zone = QTimeZone::systemTimeZone());

// A tooltip with what the store tells of the history (a file set aside, runs not being written)
// as its last lines; the notice alone without history.
QString withNotice(const QString& toolTip, const QString& notice);

// The History window's table as CSV: a header, then one line per stretch, latest first, times
// local with seconds; quoted where needed, lines ending CR LF.
QString csv(const QList<Stretch>& stretches, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same in parts, for a history read a page at a time: the header, and the lines of a page.
QString csvHeader();
QString csvLines(const QList<Stretch>& stretches,
                 const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace history
