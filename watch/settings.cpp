/*
 * Carries out the rules that the Key table points at: each reader takes any stored text and falls
 * back to a default instead of failing, and each writer gives text its reader turns back into a
 * value.
 */
#include "watch/settings.h"

namespace settings {

namespace {

// A whole number, blanks around it allowed; none otherwise.
std::optional<int> wholeNumber(const QString& stored)
{
    bool ok = false;
    // " 15 " gives 15; "15m" or an empty text fails toInt and gives none.
    const int value = stored.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool is(const QString& stored, QLatin1String word)
{
    return stored.trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

QString application()
{
    return QStringLiteral("Tavrin");
}

int minutesOf(const QString& stored)
{
    const std::optional<int> minutes = wholeNumber(stored);
    // "-5" and "abc" both give 0.
    return minutes && *minutes >= 0 ? *minutes : 0;
}

// The parameter is a const reference to match the Key's text pointer type, QString(*)(const T&).
QString numberText(const int& value)
{
    return QString::number(value);
}

bool onUnlessZero(const QString& stored)
{
    // "abc" gives on, "0" gives off.
    return wholeNumber(stored).value_or(1) != 0;
}

bool onWhenNotZero(const QString& stored)
{
    // "abc" gives off, "2" gives on.
    return wholeNumber(stored).value_or(0) != 0;
}

QString oneOrZero(const bool& on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

history::AlertOn alertOnOf(const QString& stored)
{
    // " NEW " gives New; "news" gives Found.
    return is(stored, QLatin1String("new")) ? history::AlertOn::New : history::AlertOn::Found;
}

QString alertOnText(const history::AlertOn& rule)
{
    return rule == history::AlertOn::New ? QStringLiteral("new") : QStringLiteral("found");
}

::AddressForm addressFormOf(const QString& stored)
{
    return is(stored, QLatin1String("classic")) ? ::AddressForm::Classic : ::AddressForm::Today;
}

QString addressFormText(const ::AddressForm& form)
{
    return form == ::AddressForm::Classic ? QStringLiteral("classic") : QStringLiteral("today");
}

QString userAgentOf(const QString& stored)
{
    const QString text = stored.trimmed();
    for (const QChar c : text) {
        // One control character, such as a line break, empties the whole text rather than being
        // stripped.
        if (c.category() == QChar::Other_Control)
            return {};
    }
    return text;
}

QString asIs(const QString& text)
{
    return text;
}

} // namespace settings
