/*
 * Turns stretches, or sums of slots, into chart pieces and folds them oldest first into step and
 * failure points. ChartBuilder holds the pieces of the newest bucket open; a piece from another
 * bucket closes it, drawing its points and carrying its last count on. points() draws the open
 * bucket on copies, so adding can go on afterwards. timeSpan and countAxis size the two axes.
 */
#include "history/historyseries.h"

#include "runs/outcome.h"

#include <algorithm>
#include <cmath>

namespace history {

// A count becomes its own low, high and closing; an outcome with no number makes one failure at
// the first run.
ChartPiece chartPiece(const Stretch& stretch, const QLocale& locale)
{
    ChartPiece piece;
    piece.first = stretch.firstRun.toMSecsSinceEpoch();
    piece.last = stretch.lastRun.toMSecsSinceEpoch();
    if (const std::optional<double> value = numericValue(stretch.outcome.result, locale)) {
        piece.low = piece.high = piece.closing = value;
    } else {
        piece.failures = 1;
        piece.firstFailure = piece.first;
    }
    return piece;
}

ChartBuilder::ChartBuilder(qint64 origin, qint64 bucketMs) : m_origin(origin), m_bucketMs(bucketMs)
{}

// Origin 0, buckets of 1000: t = -1 gives bucket -1, where plain division would give 0 and join it
// to the bucket after the origin.
qint64 ChartBuilder::bucketOf(qint64 t) const
{
    const qint64 offset = t - m_origin;
    // Rounded down, before the origin too.
    return offset >= 0 ? offset / m_bucketMs : -((-offset + m_bucketMs - 1) / m_bucketMs);
}

// An exact builder uses the running piece count as the bucket, so every piece closes the one
// before it.
void ChartBuilder::add(const ChartPiece& piece)
{
    ++m_pieces;
    m_earliest = m_earliest ? std::min(*m_earliest, piece.first) : piece.first;
    m_latest = std::max(m_latest, std::max(piece.first, piece.last));
    if (piece.high)
        m_highest = std::max(m_highest, *piece.high);
    const qint64 bucket = exact() ? m_pieces : bucketOf(piece.first);
    if (!m_open.isEmpty() && bucket != m_openBucket)
        closeOpen();
    m_open.append(piece);
    m_openBucket = bucket;
}

// The newest open piece is overwritten in place; the piece count and earliest time stay, as it is
// the same stretch.
void ChartBuilder::replaceLast(const ChartPiece& piece)
{
    if (m_open.isEmpty()) {
        add(piece);
        return;
    }
    m_open.last() = piece;
    m_latest = std::max(m_latest, std::max(piece.first, piece.last));
    if (piece.high)
        m_highest = std::max(m_highest, *piece.high);
}

// The held count becomes the last count of the bucket, held from that piece's latest run on.
void ChartBuilder::closeOpen()
{
    drawOpen(m_held, &m_steps, &m_failures);
    for (const ChartPiece& p : std::as_const(m_open)) {
        if (p.closing) {
            m_held = p.closing;
            m_heldUntil = std::max(p.first, p.last);
        }
    }
    m_open.clear();
}

void ChartBuilder::drawOpen(std::optional<double> held, QList<QPointF>* steps,
                            QList<QPointF>* failures) const
{
    if (m_open.isEmpty())
        return;
    // One step: from the held count to the new one, both where the stretch began; a failing
    // stretch marks its first and last run.
    if (exact()) {
        const ChartPiece& p = m_open.first();
        if (p.closing) {
            if (held)
                *steps << QPointF(p.first, *held);
            *steps << QPointF(p.first, *p.closing);
        }
        if (p.failures > 0) {
            *failures << QPointF(p.firstFailure, 0);
            if (p.last != p.firstFailure)
                *failures << QPointF(p.last, 0);
        }
        return;
    }

    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> closing;
    std::optional<qint64> x;
    std::optional<qint64> failure;
    for (const ChartPiece& p : m_open) {
        if (p.closing) {
            low = low ? std::min(*low, *p.low) : *p.low;
            high = high ? std::max(*high, *p.high) : *p.high;
            closing = p.closing;
            if (!x)
                x = p.first;
        }
        if (p.failures > 0 && !failure)
            failure = p.firstFailure;
    }
    if (failure)
        *failures << QPointF(*failure, 0);
    // Nothing changed in this bucket: the line goes on through it.
    if (!closing || (held && *low == *held && *high == *held))
        return;
    const auto put = [&](double y) {
        const QPointF point(*x, y);
        if (steps->isEmpty() || steps->last() != point)
            *steps << point;
    };
    if (held)
        put(*held);
    // The extreme farther from the closing count first, so that the line leaves at the closing.
    if (std::abs(*high - *closing) <= std::abs(*low - *closing)) {
        put(*low);
        put(*high);
    } else {
        put(*high);
        put(*low);
    }
    put(*closing);
}

// Const, so the open bucket is drawn into copies; the last held count is then stretched to its
// latest run.
ChartPoints ChartBuilder::points() const
{
    ChartPoints points;
    if (!m_earliest)
        return points;
    points.steps = m_steps;
    points.failures = m_failures;
    drawOpen(m_held, &points.steps, &points.failures);
    std::optional<double> held = m_held;
    qint64 heldUntil = m_heldUntil;
    for (const ChartPiece& p : m_open) {
        if (p.closing) {
            held = p.closing;
            heldUntil = std::max(p.first, p.last);
        }
    }
    if (held)
        points.steps << QPointF(heldUntil, *held);
    points.highest = m_highest;
    points.earliest = *m_earliest;
    points.latest = m_latest;
    return points;
}

ChartPoints chartPoints(const QList<Stretch>& stretches, const QLocale& locale)
{
    ChartBuilder builder;
    // Stretches come latest first, so they are fed in reverse; a default builder is exact.
    for (auto s = stretches.crbegin(); s != stretches.crend(); ++s)
        builder.add(chartPiece(*s, locale));
    return builder.points();
}

// An hour of runs gets the five-minute floor; ten days get 864,000,000 / 50 ms, 4.8 hours.
TimeSpan timeSpan(qint64 earliest, qint64 latest)
{
    const qint64 margin = std::max(TimeMarginMs, (latest - earliest) / 50);
    return {earliest - margin, latest + margin};
}

// Highest 37: steps of 1, 2 and 5 need 37, 19 and 8 steps, too many; 10 needs 4, so ticks run 0 to
// 40 and the range from about -1.33 to 41.33. Highest 0 gives ticks 0 and 1.
CountAxis countAxis(double highest)
{
    // At most this many steps from 0 to the top tick: enough to read, few enough to label.
    constexpr double MaxSteps = 6;
    const double top = std::max(1.0, std::ceil(highest));
    double step = 1;
    for (double scale = 1;; scale *= 10) {
        const double candidates[] = {scale, 2 * scale, 5 * scale};
        const double* fit = std::find_if(std::begin(candidates), std::end(candidates),
                                         [&](double s) { return std::ceil(top / s) <= MaxSteps; });
        if (fit != std::end(candidates)) {
            step = *fit;
            break;
        }
    }
    CountAxis axis;
    axis.step = step;
    const double topTick = std::ceil(top / step) * step;
    for (double t = 0; t <= topTick; t += step)
        axis.ticks << t;
    axis.min = -topTick / 30;
    axis.max = topTick + topTick / 30;
    return axis;
}

} // namespace history
