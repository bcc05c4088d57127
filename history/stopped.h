#pragma once

#include "history/stretch.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

// "Stopped working": a search whose latest runs all failed for long enough is told to the user
// once, and again only after it has worked. A failure is a run with no result or "Error"; "+++"
// and every other result text are results.
namespace history {

// At least this many runs in a row failed, the first of them at least this long before the latest.
inline constexpr int StoppedRuns = 3;
inline constexpr qint64 StoppedSeconds = 24 * 60 * 60;

struct Stopped {
    // The first run of the failures in a row, UTC.
    QDateTime since;
    // Why the latest run failed.
    QString reason;

    bool operator==(const Stopped&) const = default;
};

bool failed(const FetchOutcome& outcome);

// Whether a search with these stretches (latest first) has stopped working: the failures in a
// row at the top of the list count, up to the first stretch that worked.
std::optional<Stopped> stoppedWorking(const QList<Stretch>& stretches);

// "Lamps has not worked since 12 Dec 14:05: no count on the page"; the year too when it is not
// the year of now.
QString stoppedText(const QString& name, const Stopped& stopped, const QDateTime& now,
                    const QLocale& locale = QLocale(),
                    const QTimeZone& zone = QTimeZone::systemTimeZone());

// "Lamps has stopped working", "2 searches have stopped working: Lamps, Radios"; empty for none.
QString stoppedLine(const QStringList& names);

} // namespace history
