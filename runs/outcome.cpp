#include "outcome.h"

#include "rounding.h"

#include <cmath>
#include <limits>

std::optional<double> numericValue(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

RowIcon iconOnLoad(const QString& resultText, const QLocale& locale)
{
    const auto value = numericValue(resultText, locale);
    return value && *value > 0 ? RowIcon::Matches : RowIcon::Plain;
}

bool asksForAlert(const QString& storedAddress)
{
    return storedAddress.endsWith(QChar(AlertMark));
}

RowIcon iconAfterRun(const QString& resultText, const QLocale& locale)
{
    const auto value = numericValue(resultText, locale);
    return value && *value >= 1 ? RowIcon::Matches : RowIcon::Plain;
}

std::int32_t alertCount(const QString& resultText, const QLocale& locale)
{
    const auto value = numericValue(resultText, locale);
    if (!value || std::isnan(*value))
        return 0;
    if (const auto rounded = roundHalfEvenToInt32(*value))
        return *rounded;
    return *value > 0 ? std::numeric_limits<std::int32_t>::max()
                      : std::numeric_limits<std::int32_t>::min();
}
