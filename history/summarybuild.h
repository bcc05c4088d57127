#pragma once

#include "history/chartsums.h"

#include <QString>
#include <atomic>

// The chart's sums built for a history that lacks them, away from the window's thread.
namespace history::summary {

struct Built {
    // Whether the file has its chart table now.
    bool done = false;
    // Why not; empty when stopped.
    QString error;
};

// Sums up the stretches of the file at path into a chart table that it lacks, over a connection
// of its own, so that a thread of its own can do it: the stretches that are there into a draft of
// the connection's own, then, holding the file's write lock, the draft and every stretch written
// since go into a new table chart at once. Ends early, with nothing made, once cancel is set.
Built build(const QString& path, const std::atomic<bool>& cancel);

} // namespace history::summary
