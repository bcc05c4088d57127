#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>

// The size of one read of a result page; the boundaries between reads fall at every multiple of it.
inline constexpr qsizetype ReadSize = 10240;

// One fetch of one address, open from the moment the response has begun. Closed when destroyed.
class HttpSession {
public:
    virtual ~HttpSession() = default;

    // Up to max bytes of the body; fewer only when the body ends within them. 0 at the end of the
    // body, and also when the transfer failed.
    virtual qsizetype read(char* buffer, qsizetype max) = 0;
};

// Opens every fetch as a session of its own; nothing lasts from one fetch to the next.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends one GET of the address (8-bit text, as given) and waits for the response to begin;
    // nullptr when the address could not be opened.
    virtual std::unique_ptr<HttpSession> open(const QByteArray& address) = 0;
};
