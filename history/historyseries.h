#pragma once

#include "history/stretch.h"

#include <QList>
#include <QLocale>
#include <QPointF>
#include <optional>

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

// What the chart takes from one stretch, or from every stretch that began within one slot of
// time: times in milliseconds since the epoch (UTC), counts as numbers.
struct ChartPiece {
    // When the first of them began, and when the last of them ran for the last time (for a slot,
    // when it began: a slot keeps no ends).
    qint64 first = 0;
    qint64 last = 0;
    // The lowest, highest and last count among them; none when none gave a count.
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> closing;
    // How many gave no count, and when the first of those began.
    int failures = 0;
    qint64 firstFailure = 0;

    bool operator==(const ChartPiece&) const = default;
};

ChartPiece chartPiece(const Stretch& stretch, const QLocale& locale = QLocale());

// Turns pieces, oldest first, into the chart's points. Exact, every stretch is drawn as it is.
// With buckets, each bucket of time from the origin on is drawn as at most four points: the count
// held into it, its lowest and highest count (so that a spike shows however short it was) and the
// count it ends with, all where its first count began; and at most one failure mark, where its
// first failure began. So a chart of any length costs at most four points per bucket.
class ChartBuilder {
public:
    ChartBuilder() = default;
    ChartBuilder(qint64 origin, qint64 bucketMs);

    bool exact() const { return m_bucketMs <= 0; }
    qint64 origin() const { return m_origin; }
    qint64 bucketMs() const { return m_bucketMs; }
    // How many pieces came in.
    qint64 pieces() const { return m_pieces; }

    void add(const ChartPiece& piece);
    // The latest piece again, grown: the latest stretch has run once more with the same outcome.
    void replaceLast(const ChartPiece& piece);

    ChartPoints points() const;

private:
    // The points of the open bucket, from the count held into it.
    void drawOpen(std::optional<double> held, QList<QPointF>* steps,
                  QList<QPointF>* failures) const;
    void closeOpen();
    qint64 bucketOf(qint64 t) const;

    qint64 m_origin = 0;
    qint64 m_bucketMs = 0;
    qint64 m_pieces = 0;
    QList<QPointF> m_steps;
    QList<QPointF> m_failures;
    // The count held into the open bucket, and since when the latest count before it held.
    std::optional<double> m_held;
    qint64 m_heldUntil = 0;
    double m_highest = 0;
    std::optional<qint64> m_earliest;
    qint64 m_latest = 0;
    // The pieces of the latest bucket (exact: the latest piece), drawn when asked for.
    QList<ChartPiece> m_open;
    qint64 m_openBucket = 0;
};

// From stretches latest first, as HistoryStore hands them out, every stretch as it is.
ChartPoints chartPoints(const QList<Stretch>& stretches, const QLocale& locale = QLocale());

// The time axis: the recorded runs with a margin of a fiftieth of their span on either side, at
// least five minutes (so a single run sits in the middle of ten minutes).
struct TimeSpan {
    qint64 from = 0;
    qint64 to = 0;
};
TimeSpan timeSpan(qint64 earliest, qint64 latest);
inline constexpr qint64 TimeMarginMs = 5 * 60 * 1000;

// The count axis: whole-number ticks, each a different number, from 0 to a tick at or above the
// highest count; the range starts a little below 0 so that a line at 0 shows above the axis, and
// ends a little above the top tick.
struct CountAxis {
    double min = 0;
    double max = 1;
    double step = 1;
    QList<double> ticks;
};
CountAxis countAxis(double highest);

} // namespace history
