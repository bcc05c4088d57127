/*
 * Returns the row with the run's time, its result and an icon computed from that result.
 */
#include "list/afterrun.h"

#include "runs/outcome.h"

SavedSearch rowAfterRun(SavedSearch row, const QString& lastRun, const QString& result,
                        const QLocale& locale)
{
    row.lastRun = lastRun;
    row.result = result;
    row.icon = iconAfterRun(result, locale);
    return row;
}
