#pragma once

#include <QString>

// A search stored in the classic search service's form, rewritten into today's form from its
// criteria (the address Add builds today for the same criteria, with the same alert mark), or why
// it can't be.
struct Conversion {
    // Today's address; empty when the search stays as it is.
    QString address;
    // Why it stays as it is, in a few words; empty when it was converted.
    QString problem;
    // It already searches today's site: nothing to do, and nothing wrong.
    bool alreadyToday = false;
};
Conversion convertToToday(const QString& name, const QString& address);
