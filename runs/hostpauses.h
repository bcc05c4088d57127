#pragma once

#include "runs/fetchoutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// A site that answers 429 (Too Many Requests) or 503 (Service Unavailable) with a Retry-After is
// left alone until the time it gave, an hour at most: every later fetch of that origin (scheme,
// host and port of the address asked) in this session is held back without a request. Its outcome
// is "Error" with the status of the answer that asked and until when ("HTTP 429 Too Many
// Requests, the site asked to wait until 14:05"); only the search whose page it was keeps what
// that page gave.
class HostPauses {
public:
    using Now = std::function<QDateTime()>;
    explicit HostPauses(Now now = &QDateTime::currentDateTimeUtc);

    // The host of an address, in lower case; what the limits of fetches ahead go by.
    static QString hostOf(const QByteArray& address);
    // The origin of an address, "scheme://host:port" in lower case with the scheme's own port
    // filled in; what the pauses go by.
    static QString originOf(const QByteArray& address);
    // Until when a Retry-After (seconds, or an HTTP date) asks to wait, an hour at most; none when
    // it asks for no wait or can't be read.
    static std::optional<QDateTime> waitUntil(QByteArrayView retryAfter, const QDateTime& now);

    // What stands for a fetch of the address while its origin asked to wait; none when it may be
    // fetched.
    std::optional<FetchOutcome> heldBack(const QByteArray& address) const;
    bool paused(const QString& origin) const;
    // Takes a fetch's outcome with its final answer's Retry-After: one that asks to wait starts
    // the pause of its origin. Gives the outcome to record.
    FetchOutcome note(const QByteArray& address, FetchOutcome outcome,
                      const QByteArray& retryAfter);

private:
    struct Pause {
        QDateTime until;
        FetchOutcome outcome;
    };
    Now m_now;
    QHash<QString, Pause> m_pauses;
};
