/*
 * Turns the Auto prompt's answer and each minute's tick into interval and countdown values;
 * countDown changes the caller's minute counter in place.
 */
#include "runs/autorun.h"

#include "platform/rounding.h"
#include "runs/outcome.h"

namespace autorun {

QString countdownText(int minutesLeft)
{
    if (minutesLeft < 1)
        return {};
    return QString::number(minutesLeft) + QStringLiteral(" minutes until next run...");
}

int intervalFromAnswer(const QString& answer, int current, const QLocale& locale)
{
    const auto value = numericValue(answer, locale);
    if (!value)
        return current;
    // For example, "2.5" gives 2; a value out of range keeps the current interval.
    return roundHalfEvenToInt32(*value).value_or(current);
}

TickStep countDown(int& minutesLeft, int autoRunMinutes)
{
    // With 2 minutes left this shows 1; with 1 left the count resets to the full interval and a
    // run starts.
    --minutesLeft;
    if (minutesLeft >= 1)
        return TickStep::ShowCountdown;
    minutesLeft = autoRunMinutes;
    return TickStep::Run;
}

} // namespace autorun
