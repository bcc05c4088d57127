#pragma once

#include "history/alerts.h"
#include "platform/desktopservices.h"
#include "runs/addressform.h"

#include <QLatin1String>
#include <QString>

// Tavrin.conf: every key the program reads, each with what an absent key reads as and the rule
// that turns any stored text, odd ones included, into a value. The windows, the notifications and
// the run without a window all read and write through this one table.
namespace settings {

template <class T> struct Key {
    const char* section;
    const char* name;
    // The text an absent key reads as.
    const char* absent;
    // The value of a stored text: the rule for odd ones.
    T (*read)(const QString& stored);
    // The text a value is stored as; it reads back as the same value.
    QString (*text)(const T& value);
};

// The rules, one per kind of value.
// A whole number of minutes; anything that is not a whole number, or is negative, is 0 (off).
int minutesOf(const QString& stored);
QString numberText(const int& value);
// On unless it is the whole number 0: a text that is no number is on.
bool onUnlessZero(const QString& stored);
// On when it is a whole number other than 0: a text that is no number is off.
bool onWhenNotZero(const QString& stored);
QString oneOrZero(const bool& on);
// "new", in any case and with blanks around it, is New; anything else Found.
history::AlertOn alertOnOf(const QString& stored);
QString alertOnText(const history::AlertOn& rule);
// "classic", in any case and with blanks around it, is Classic; anything else Today.
::AddressForm addressFormOf(const QString& stored);
QString addressFormText(const ::AddressForm& form);
// The text without blanks around it; one that holds a control character, which no header may
// carry, is the empty text: the built-in one is sent.
QString userAgentOf(const QString& stored);
QString asIs(const QString& text);

// section, key, absent, rule, written as
inline constexpr Key<int> Timer{"Misc", "Timer", "0", &minutesOf, &numberText};
inline constexpr Key<history::AlertOn> AlertOn{"Misc", "AlertOn", "found", &alertOnOf,
                                               &alertOnText};
inline constexpr Key<bool> Notify{"Misc", "Notify", "1", &onUnlessZero, &oneOrZero};
inline constexpr Key<bool> CloseToTray{"Misc", "CloseToTray", "0", &onWhenNotZero, &oneOrZero};
inline constexpr Key<::AddressForm> AddressForm{"Misc", "AddressForm", "today", &addressFormOf,
                                                &addressFormText};
// Empty: the client's own.
inline constexpr Key<QString> UserAgent{"Net", "UserAgent", "", &userAgentOf, &asIs};

// The settings' application name, the program's title.
QString application();

template <class T> T read(DesktopServices& services, const Key<T>& key)
{
    return key.read(services.ReadSetting(application(), QLatin1String(key.section),
                                         QLatin1String(key.name), QLatin1String(key.absent)));
}

template <class T> void write(DesktopServices& services, const Key<T>& key, const T& value)
{
    services.WriteSetting(application(), QLatin1String(key.section), QLatin1String(key.name),
                          key.text(value));
}

} // namespace settings
