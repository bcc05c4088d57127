#pragma once

#include "runs/countscanner.h"
#include "runs/fetchoutcome.h"
#include "runs/requestheaders.h"

#include <QByteArray>
#include <QString>
#include <memory>

class DesktopServices;
class HttpClient;
class HttpSession;

// "HTTP 503 Service Unavailable": the status with its standard reason phrase, where it has one.
QString httpStatusText(int status);

// Fetches a prepared search address and reads the result text out of the page: the classic
// page's count text as the page gives it, today's heading's count as plain digits, "Error" when
// the page holds no count (or is the site's check for people), "+++" when it says there are too
// many items, or the empty text when the address could not be opened. Pumps pending events while
// the address opens, between reads and while a read waits; everything it reads belongs to this call
// alone, so a fetch started from within those events leaves its outcome alone.
// When outcome is given, it receives the result text with the response's status and the reason.
// The request says what requestHeadersFor() gives the address.
QString GetResultCount(const QString& address, HttpClient& client, DesktopServices& services,
                       FetchOutcome* outcome = nullptr);

// One fetch of a result page, from its open to its outcome: GetResultCount is one, opened and read
// to its end in one go. A fetch started ahead moves on without waiting (advance(), as what it
// reads arrives) and is finished, waiting and pumping, when its turn comes.
class PageFetch {
public:
    // Sends the request (with the headers) at once when the client can fetch without waiting
    // (HttpClient::start); otherwise nothing is sent before finish().
    PageFetch(HttpClient& client, QByteArray address, RequestHeaders headers, bool startNow);
    ~PageFetch();
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    // Whether the request went out without waiting.
    bool started() const { return m_session != nullptr || m_over; }
    // Whether it went out and waits for its answer to begin.
    bool opening() const;
    // Reads what has arrived, without waiting; true once the outcome is known.
    bool advance();
    // Waits for the rest, pumping events at the fetch's points, and gives the outcome.
    FetchOutcome finish(DesktopServices& services);
    bool over() const { return m_over; }
    // Once over: what the fetch came to, and the final response's Retry-After as sent.
    const FetchOutcome& outcome() const { return m_outcome; }
    const QByteArray& retryAfter() const { return m_retryAfter; }
    // Once over: whether the page was the site's check that a person is searching, by its title
    // or by the address the site sent the request on to.
    bool personCheck() const { return m_over && (m_sentToCheck || m_scanner.personCheck()); }
    // Once over: the address of the final answer, after redirects; empty when not known.
    const QByteArray& finalAddress() const { return m_finalAddress; }

private:
    void openFailed(const QString& failure);
    void conclude();

    HttpClient& m_client;
    QByteArray m_address;
    RequestHeaders m_headers;
    std::unique_ptr<HttpSession> m_session;
    // Fetches nest inside the events pumped here, so the buffer is kept off the stack.
    std::unique_ptr<char[]> m_buffer;
    CountScanner m_scanner;
    bool m_over = false;
    FetchOutcome m_outcome;
    QByteArray m_retryAfter;
    QByteArray m_finalAddress;
    bool m_sentToCheck = false;
};
