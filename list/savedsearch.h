#pragma once

#include "runs/outcome.h"

#include <QString>

// One row of the search list. The four texts are the four lines of its group in search.txt; the
// icon is not stored.
struct SavedSearch {
    QString name;
    QString lastRun;
    QString result;
    QString address;
    RowIcon icon = RowIcon::Plain;

    friend bool operator==(const SavedSearch&, const SavedSearch&) = default;
};
