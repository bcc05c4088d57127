#pragma once

#include "runs/requestheaders.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// The size of one read of a result page; the boundaries between reads fall at every multiple of it.
inline constexpr qsizetype ReadSize = 10240;

// Runs while a session waits (for its response to begin, or for a read), at least every 100 ms,
// so the window can be kept alive; false gives the wait up at once.
using WhileWaiting = std::function<bool()>;

// One fetch of one address. A session that HttpClient::open() hands out has its response begun;
// one that HttpClient::start() hands out may still be opening. Closed when destroyed: a transfer
// still under way stops there.
class HttpSession {
public:
    virtual ~HttpSession() = default;

    // Up to max bytes of the body; fewer only when the body ends within them. 0 at the end of the
    // body, and also when the transfer failed. Waits for them, running the while-waiting hook.
    virtual qsizetype read(char* buffer, qsizetype max) = 0;

    // What runs while the waits from here on go on; nothing runs by default.
    virtual void setWhileWaiting(WhileWaiting hook) { Q_UNUSED(hook); }
    // The final response's status code, after redirects; none when it is not known.
    virtual std::optional<int> status() const { return std::nullopt; }
    // Why the body ended before its end, once it has, or why the address could not be opened;
    // empty while it arrives and when it was whole.
    virtual QString failure() const { return {}; }
    // The final response's Retry-After header as it was sent; empty without one.
    virtual QByteArray retryAfter() const { return {}; }
    // The address of the final response, after redirects; empty when it is not known.
    virtual QByteArray finalAddress() const { return {}; }

    enum class Progress { Opening, Open, Failed };
    // Where the open stands: Failed when the address could not be opened (failure() says why).
    virtual Progress progress() const { return Progress::Open; }
    // Waits until the response has begun or the open has failed, running the while-waiting
    // hook; a hook that gives up fails the open.
    virtual Progress waitOpen() { return progress(); }
    // Whether a read of max bytes would return without waiting.
    virtual bool readReady(qsizetype max) const
    {
        Q_UNUSED(max);
        return true;
    }
};

// Fetches addresses. What it learns lasts as long as the client: open connections, TLS sessions,
// host names, a site's move to https.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends one GET of the address (8-bit text, as given) with the headers and waits for the
    // response to begin, handling no events meanwhile; nullptr when the address could not be
    // opened.
    virtual std::unique_ptr<HttpSession> open(const QByteArray& address,
                                              const RequestHeaders& headers) = 0;
    // The same with the classic request's headers.
    std::unique_ptr<HttpSession> open(const QByteArray& address)
    {
        return open(address, RequestHeaders());
    }
    // Why the latest open came back with nothing, as a short text; asked right after that open.
    virtual QString openFailure() const { return {}; }

    // Sends one GET of the address and returns at once with its session, still opening. Its
    // transfer moves on whenever the client waits for any of its sessions, and in poll().
    // nullptr from a client that fetches one address at a time: open() is then the way.
    virtual std::unique_ptr<HttpSession> start(const QByteArray& address,
                                               const RequestHeaders& headers)
    {
        Q_UNUSED(address);
        Q_UNUSED(headers);
        return nullptr;
    }
    std::unique_ptr<HttpSession> start(const QByteArray& address)
    {
        return start(address, RequestHeaders());
    }
    // Moves the started transfers on as far as they go without waiting.
    virtual void poll() {}
    // Runs whenever the started transfers may have moved on (from within the waits of any
    // session, and from poll()): the place to read what has arrived without waiting. It is not
    // run again from within itself. Empty to stop.
    virtual void setOnProgress(std::function<void()> hook) { Q_UNUSED(hook); }

    // Writes down now what the client keeps from one session to the next (the sites that asked
    // for https only), where it differs from what is written: for the end of a pass over the
    // searches. A client writes it when it ends, too.
    virtual void flush() {}
    // Where the sites that asked to be left alone for a while are written down, beside what the
    // client keeps from one session to the next; empty for nowhere.
    virtual QString holdsFile() const { return {}; }
};
