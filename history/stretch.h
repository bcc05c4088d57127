#pragma once

#include "runs/fetchoutcome.h"

#include <QDateTime>
#include <QString>

// One row of a search's history: consecutive runs of one search address that came to the same
// outcome (result text, HTTP status and reason).
struct Stretch {
    qint64 id = 0;
    QString address;
    // The search's name at the latest run of the stretch.
    QString name;
    // UTC, to the second.
    QDateTime firstRun;
    QDateTime lastRun;
    int runs = 0;
    FetchOutcome outcome;

    bool operator==(const Stretch&) const = default;
};
