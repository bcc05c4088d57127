#pragma once

#include "history/stretch.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <optional>

// "New since you looked": each search address keeps the count the user last saw. A search whose
// latest count is above it is new, by the difference. Only counts decide: a run that gave no count
// ("Error", "+++", no page) leaves a search as new as it was, and a count that falls and rises
// again is measured from the seen count, not from the low point. The address is the key, so a
// changed address starts afresh.
namespace history {

struct Seen {
    double count = 0;
    // UTC, to the second.
    QDateTime at;

    bool operator==(const Seen&) const = default;
};

struct NewSince {
    // How many more than when seen, above zero.
    double count = 0;
    // The latest count.
    double latest = 0;
    Seen seen;

    bool operator==(const NewSince&) const = default;
};

// What the seen count is after a run with this result at this time: a search seen before keeps
// its seen count; one never seen takes its first count; a result that is no count changes
// nothing.
std::optional<Seen> seenAfterRun(const std::optional<Seen>& seen, const QString& result,
                                 const QDateTime& at, const QLocale& locale = QLocale());

// Whether the search is new and by how much: nothing without a latest count or a seen count, or
// when the latest count is not above the seen one.
std::optional<NewSince> newSince(const std::optional<double>& latest,
                                 const std::optional<Seen>& seen);

} // namespace history
