#pragma once

#include "history/stretch.h"

#include <QList>
#include <QLocale>
#include <QPointF>

namespace history {

// What the History window's chart draws, x in milliseconds since the epoch (UTC).
struct ChartPoints {
    // The counts as steps: each count holds from its first run until the next count began; the
    // last one until its latest run.
    QList<QPointF> steps;
    // The first and the latest run of every stretch that gave no count, on the time axis (y 0).
    QList<QPointF> failures;
    double highest = 0;
    qint64 earliest = 0;
    qint64 latest = 0;
};

// From stretches latest first, as HistoryStore hands them out.
ChartPoints chartPoints(const QList<Stretch>& stretches, const QLocale& locale = QLocale());

} // namespace history
