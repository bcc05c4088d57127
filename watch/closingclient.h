#pragma once

#include "runs/httpclient.h"

// A client whose fetches end, as a finished body would, once its owner has closed: closing in the
// middle of a run then ends the program without waiting for slow pages or slow opens.
class ClosingClient : public HttpClient {
public:
    ClosingClient(HttpClient& client, const bool& closed) : m_client(client), m_closed(closed) {}

    using HttpClient::open;
    using HttpClient::start;
    std::unique_ptr<HttpSession> open(const QByteArray& address,
                                      const RequestHeaders& headers) override;
    QString openFailure() const override { return m_client.openFailure(); }
    std::unique_ptr<HttpSession> start(const QByteArray& address,
                                       const RequestHeaders& headers) override;
    void poll() override { m_client.poll(); }
    void setOnProgress(std::function<void()> hook) override;
    void flush() override { m_client.flush(); }
    QString holdsFile() const override { return m_client.holdsFile(); }

private:
    std::unique_ptr<HttpSession> wrap(std::unique_ptr<HttpSession> session);

    HttpClient& m_client;
    const bool& m_closed;
};
