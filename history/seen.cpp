/*
 * Pure rules behind "new since you looked": seenAfterRun only gives a never-seen search its first
 * count, and newSince compares the latest count with the seen one.
 */
#include "history/seen.h"

#include "runs/outcome.h"

namespace history {

std::optional<Seen> seenAfterRun(const std::optional<Seen>& seen, const QString& result,
                                 const QDateTime& at, const QLocale& locale)
{
    if (seen)
        return seen;
    if (const std::optional<double> value = numericValue(result, locale))
        return Seen{*value, at};
    return std::nullopt;
}

std::optional<NewSince> newSince(const std::optional<double>& latest,
                                 const std::optional<Seen>& seen)
{
    // A latest count of 12 over a seen 9 gives a count of 3; 9 or below gives nothing.
    if (!latest || !seen || *latest <= seen->count)
        return std::nullopt;
    return NewSince{*latest - seen->count, *latest, *seen};
}

} // namespace history
