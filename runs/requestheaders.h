#pragma once

#include <QByteArray>
#include <QString>

// The user agent of the classic search service's request, as the classic program sent it.
inline constexpr char ClassicUserAgent[] = "Netscape Navigator 2.0";

// What a request says besides its address. The default is the classic request: the classic user
// agent and no header of the program's own.
struct RequestHeaders {
    QByteArray userAgent = ClassicUserAgent;
    // Accept-Language; none is sent when empty.
    QByteArray acceptLanguage;

    bool operator==(const RequestHeaders&) const = default;
};

// "Mozilla/5.0 (X11; Linux x86_64) Tavrin/<version>": what a request of today's form says it is.
QByteArray todaysUserAgent();

// What the request of a prepared address says. Classic addresses (and any that is not today's
// form) ask as always; today's form sends todaysUserAgent(), or the user's own (Tavrin.conf's
// [Net] UserAgent) when given, and the language of the address's site.
RequestHeaders requestHeadersFor(const QByteArray& address, const QString& userAgent = {});
