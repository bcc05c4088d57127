#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// The size of one read of a result page; the boundaries between reads fall at every multiple of it.
inline constexpr qsizetype ReadSize = 10240;

// Runs while a read waits for the body, at least every 100 ms, so the window can be kept alive;
// false gives the read up at once, and the body ends there.
using WhileWaiting = std::function<bool()>;

// One fetch of one address, open from the moment the response has begun. Closed when destroyed.
class HttpSession {
public:
    virtual ~HttpSession() = default;

    // Up to max bytes of the body; fewer only when the body ends within them. 0 at the end of the
    // body, and also when the transfer failed.
    virtual qsizetype read(char* buffer, qsizetype max) = 0;

    // What runs while the reads from here on wait; nothing runs by default.
    virtual void setWhileWaiting(WhileWaiting hook) { Q_UNUSED(hook); }
    // The final response's status code, after redirects; none when it is not known.
    virtual std::optional<int> status() const { return std::nullopt; }
    // Why the body ended before its end, once it has; empty while it arrives and when it was
    // whole.
    virtual QString failure() const { return {}; }
};

// Opens every fetch as a session of its own; nothing lasts from one fetch to the next.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends one GET of the address (8-bit text, as given) and waits for the response to begin;
    // nullptr when the address could not be opened.
    virtual std::unique_ptr<HttpSession> open(const QByteArray& address) = 0;
    // Why the latest open came back with nothing, as a short text; asked right after that open.
    virtual QString openFailure() const { return {}; }
};
