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
//
// A site that answers with its check that a person is searching (PersonCheckReason) is left alone
// for CheckHold, and that hold outlasts the program: it is written to the holds file, which every
// watcher reads (again whenever it changes), so a run started every few minutes from a timer does
// not ask again. The hold goes by the origin of the address asked, not of the check page; where
// the fetch went on from http to https on the same host (the site's move, or its HSTS), the https
// origin is held too, and an http address on the default port is held while its https origin is.
// The file has one hold a line: "<origin> <until, ISO 8601 UTC> <status or ->".
class HostPauses {
public:
    using Now = std::function<QDateTime()>;
    static constexpr qint64 CheckHold = 30 * 60; // seconds
    // At most this many holds are kept in the file (the ones that last longest), of at most this
    // size: a bigger file is not read.
    static constexpr qsizetype MaxKept = 1000;
    static constexpr qint64 MaxFileSize = 256 * 1024;

    explicit HostPauses(Now now = &QDateTime::currentDateTimeUtc, QString holdsFile = {});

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
    // Takes a fetch's outcome with its final answer's Retry-After and address: one that asks to
    // wait starts the pause of its origin, the site's check starts its hold. Gives the outcome to
    // record.
    FetchOutcome note(const QByteArray& address, FetchOutcome outcome, const QByteArray& retryAfter,
                      const QByteArray& finalAddress = {});

private:
    struct Pause {
        QDateTime until;
        FetchOutcome outcome;
        // A hold for the site's check, kept in the file.
        bool kept = false;
    };
    const Pause* find(const QString& origin) const;
    void hold(const QString& origin, const Pause& pause);
    // Takes in the file's holds when it changed since it was last read.
    void readKept() const;
    void writeKept();

    Now m_now;
    QString m_file;
    mutable QHash<QString, Pause> m_pauses;
    // What the file was when last read or written: its size and change time.
    mutable QByteArray m_fileStamp;
};
