#pragma once

#include "runs/curl/curlengine.h"
#include "runs/httpclient.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <memory>
#include <optional>

// One fetch over the engine: its request, the body handed out in reads of the size asked for
// (the transfer pauses once one read is waiting), the page's limits, and why it failed.
class CurlSession : public HttpSession {
public:
    using Clock = CurlEngine::Clock;

    explicit CurlSession(std::shared_ptr<CurlEngine> engine);
    ~CurlSession() override;

    // Sends the request; false when it was refused before anything was sent.
    bool start(const QByteArray& address, const RequestHeaders& headers);

    qsizetype read(char* buffer, qsizetype max) override;
    void setWhileWaiting(WhileWaiting hook) override { m_whileWaiting = std::move(hook); }
    std::optional<int> status() const override;
    QString failure() const override { return m_failure; }
    QByteArray retryAfter() const override { return m_retryAfter; }
    QByteArray finalAddress() const override;
    Progress progress() const override;
    Progress waitOpen() override;
    bool readReady(qsizetype max) const override;

    // The time the engine just spent moving transfers on, counted against this page's limits
    // when the page was what it waited for.
    void account(Clock::duration elapsed);
    // The transfer is over, for the reason libcurl gives.
    void done(CURLcode result);

    // libcurl's callbacks for the body and the headers; the session is their user data, none for
    // the rest of a page read only for its connection's sake.
    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);

private:
    template <typename Value> bool set(CURLoption option, Value value)
    {
        return curl_easy_setopt(m_easy, option, value) == CURLE_OK;
    }
    bool refuse(const QString& why);
    void beginResponse();
    // Waits until done() holds, running the hook every slice; false when the hook gave up.
    template <typename Done> bool wait(Done done);
    // Lets a paused transfer go on once a read has room for more.
    void resume();
    void failOpen(const QString& why);
    // The body ends here, for the reason given unless an earlier one is known; the transfer
    // stops.
    void end(const QString& why);
    void noteTaken();
    // Whether the rest of an HTTP/1.1 page is known to be short: it is cheaper to read it than to
    // open another connection for the next search. An HTTP/2 stream is reset at no such cost.
    bool drainable() const;
    // Out of the engine: a transfer still under way stops, its stream reset or its connection
    // closed.
    void detach();
    // A short text for a transfer that failed: the usual failures in plain words, libcurl's own
    // text for the rest.
    QString failureText(CURLcode code) const;

    std::shared_ptr<CurlEngine> m_engine;
    WhileWaiting m_whileWaiting;
    CURL* m_easy = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_buffer;
    qsizetype m_wanted = ReadSize;
    qint64 m_delivered = 0;
    qsizetype m_bufferAtReadStart = 0;
    Clock::duration m_openSpent{};
    Clock::duration m_stallSpent{};
    Clock::duration m_pageSpent{};
    // Since the latest bytes of body came.
    Clock::duration m_quietSpent{};
    QByteArray m_location;
    QByteArray m_retryAfter;
    bool m_inMulti = false;
    bool m_paused = false;
    bool m_responseBegun = false;
    bool m_finished = false;
    bool m_openFailed = false;
    bool m_taken = false;
    CURLcode m_result = CURLE_OK;
    QString m_failure;
};
