#include "history/historyseries.h"

#include "runs/outcome.h"

#include <algorithm>

namespace history {

ChartPoints chartPoints(const QList<Stretch>& stretches, const QLocale& locale)
{
    ChartPoints points;
    if (stretches.isEmpty())
        return points;
    points.earliest = stretches.last().firstRun.toMSecsSinceEpoch();
    points.latest = stretches.first().lastRun.toMSecsSinceEpoch();
    points.steps.reserve(2 * stretches.size());
    std::optional<double> held;
    qint64 heldUntil = 0;
    for (auto s = stretches.crbegin(); s != stretches.crend(); ++s) {
        const qint64 first = s->firstRun.toMSecsSinceEpoch();
        const qint64 last = s->lastRun.toMSecsSinceEpoch();
        points.earliest = std::min(points.earliest, first);
        points.latest = std::max(points.latest, last);
        const std::optional<double> value = numericValue(s->outcome.result, locale);
        if (!value) {
            points.failures << QPointF(first, 0);
            if (last != first)
                points.failures << QPointF(last, 0);
            continue;
        }
        if (held)
            points.steps << QPointF(first, *held);
        points.steps << QPointF(first, *value);
        held = value;
        heldUntil = last;
        points.highest = std::max(points.highest, *value);
    }
    if (held)
        points.steps << QPointF(heldUntil, *held);
    return points;
}

} // namespace history
