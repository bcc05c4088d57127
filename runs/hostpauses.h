#pragma once

#include "runs/fetchoutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// A site that answers 429 (Too Many Requests) or 503 (Service Unavailable) with a Retry-After is
// left alone until the time it gave, an hour at most: every later fetch of that host in this
// session gets the outcome of the answer that asked, without a request, and the outcome says until
// when ("HTTP 429 Too Many Requests, the site asked to wait until 14:05").
class HostPauses {
public:
    using Now = std::function<QDateTime()>;
    explicit HostPauses(Now now = &QDateTime::currentDateTimeUtc);

    // The host of an address, in lower case; what the pauses and the limits of fetches ahead go
    // by.
    static QString hostOf(const QByteArray& address);
    // Until when a Retry-After (seconds, or an HTTP date) asks to wait, an hour at most; none when
    // it asks for no wait or can't be read.
    static std::optional<QDateTime> waitUntil(QByteArrayView retryAfter, const QDateTime& now);

    // What stands for a fetch of the address while its host asked to wait; none when it may be
    // fetched.
    std::optional<FetchOutcome> heldBack(const QByteArray& address) const;
    bool paused(const QString& host) const;
    // Takes a fetch's outcome with its final answer's Retry-After: one that asks to wait starts
    // the pause of its host. Gives the outcome to record.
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
