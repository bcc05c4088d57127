#pragma once

#include <QString>

// The address to fetch or to open for a stored search address: blanks trimmed at both ends (the
// space only, which also drops the alert mark), then blanks, apostrophes and double quotes
// escaped.
QString PrepareAddress(const QString& address);
