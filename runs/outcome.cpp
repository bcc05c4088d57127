#include "outcome.h"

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
