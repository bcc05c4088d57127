/*
 * Chooses the singular or plural phrase by the count and fills its %1 with the count.
 */
#include "runs/counttext.h"

#include <cmath>

namespace counttext {

bool takesSingular(double count)
{
    return std::abs(count) == 1;
}

QString counted(double count, const QString& one, const QString& many, const QLocale& locale)
{
    const QString& phrase = takesSingular(count) ? one : many;
    if (!phrase.contains(QLatin1String("%1")))
        return phrase;
    // Whole counts below 1e15 fit qint64 and print without decimals (3.0 gives "3"); others use up
    // to 15 significant digits.
    const bool whole = std::abs(count) < 1e15 && count == std::trunc(count);
    return phrase.arg(whole ? locale.toString(qint64(count)) : locale.toString(count, 'g', 15));
}

} // namespace counttext
