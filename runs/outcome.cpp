#include "runs/outcome.h"

#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Plain ASCII digits, the way pages give counts, read the same under every locale; this spares
// the locale's full number parser for the common case.
std::optional<double> plainDigits(const QString& text)
{
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    double value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<double> numericValue(const QString& text, const QLocale& locale)
{
    if (auto value = plainDigits(text))
        return value;
    // Every number has a digit; the locale's words for infinity and not-a-number are no count.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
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
