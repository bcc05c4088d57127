#pragma once

#include "list/savedsearch.h"

#include <QLocale>
#include <QString>

// What a run writes into its search's row, whatever it came to: the time of the run, the result
// text as it came, and the icon of that result (Matches for a count of at least one, else Plain).
// A failed fetch leaves its time and its "Error" or empty text too. An alert that sounds after the
// run turns the icon to Alert; this is the row before it.
SavedSearch rowAfterRun(SavedSearch row, const QString& lastRun, const QString& result,
                        const QLocale& locale = QLocale());
