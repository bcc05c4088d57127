#pragma once

#include "runs/httpclient.h"

#include <chrono>
#include <memory>

// The benchmarks' copy of the libcurl client as it was before fetches shared anything: each fetch
// gets a fresh transfer and connection, one fetch at a time; the body is handed out in reads of
// exactly the size asked for, and the transfer pauses once one read is waiting.
class BaselineCurlClient : public HttpClient {
public:
    // openTimeout bounds the wait for the response to begin (connection and headers, redirects
    // included); a read that the body doesn't fill within stallTimeout ends the body there, as if
    // it were complete, whether the body stopped arriving or only trickles in. A page ends the
    // same way once pageSizeLimit bytes of it have been read, or once it has taken pageTimeLimit
    // since the open; the time its reader spends between reads, or in the while-waiting hook,
    // is the reader's and doesn't count.
    explicit BaselineCurlClient(
        std::chrono::milliseconds openTimeout = std::chrono::seconds(30),
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(60),
        qint64 pageSizeLimit = qint64(32) * 1024 * 1024,
        std::chrono::milliseconds pageTimeLimit = std::chrono::seconds(120));

    using HttpClient::open;
    // Asks as the classic request does, whatever the headers say.
    std::unique_ptr<HttpSession> open(const QByteArray& address,
                                      const RequestHeaders& headers) override;
    QString openFailure() const override { return m_openFailure; }

    // Bytes of body the most recently closed session took from its connection.
    qint64 lastBytesTaken() const { return *m_lastBytesTaken; }

private:
    std::chrono::milliseconds m_openTimeout;
    std::chrono::milliseconds m_stallTimeout;
    qint64 m_pageSizeLimit;
    std::chrono::milliseconds m_pageTimeLimit;
    QString m_openFailure;
    // Shared with the sessions, which may outlive this client.
    std::shared_ptr<qint64> m_lastBytesTaken = std::make_shared<qint64>(0);
};
