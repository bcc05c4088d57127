/*
 * Wraps every session that the inner client opens or starts so that, once the owner's closed flag
 * turns true, reads give 0 as at the end of a body, readiness reports true and waits stop pumping;
 * after that no new fetch opens at all. The flag is held by reference, so its owner has to outlive
 * this client and every session it handed out.
 */
#include "watch/closingclient.h"

namespace {

class Session : public HttpSession {
public:
    Session(std::unique_ptr<HttpSession> inner, const bool& closed)
        : m_inner(std::move(inner)), m_closed(closed)
    {}
    qsizetype read(char* buffer, qsizetype max) override
    {
        // Once closed the inner session is not touched: the 0 reads as a finished body to whoever
        // drains it.
        return m_closed ? 0 : m_inner->read(buffer, max);
    }
    // A wait on a slow open or page gives up in the very pump that closed the owner.
    void setWhileWaiting(WhileWaiting hook) override
    {
        // An empty hook counts as "keep waiting", so the wait goes on only while the caller's hook
        // agrees and the flag is still false.
        m_inner->setWhileWaiting(
            [hook = std::move(hook), &closed = m_closed] { return (!hook || hook()) && !closed; });
    }
    std::optional<int> status() const override { return m_inner->status(); }
    QString failure() const override { return m_inner->failure(); }
    QByteArray retryAfter() const override { return m_inner->retryAfter(); }
    QByteArray finalAddress() const override { return m_inner->finalAddress(); }
    Progress progress() const override { return m_inner->progress(); }
    Progress waitOpen() override { return m_inner->waitOpen(); }
    // Reporting ready when closed lets a reader waiting for data go on to read, and meet the 0 at
    // once.
    bool readReady(qsizetype max) const override { return m_closed || m_inner->readReady(max); }

private:
    std::unique_ptr<HttpSession> m_inner;
    const bool& m_closed;
};

} // namespace

std::unique_ptr<HttpSession> ClosingClient::open(const QByteArray& address,
                                                 const RequestHeaders& headers)
{
    // Closed: no request is sent; callers get null, as when the inner client gives no session.
    if (m_closed)
        return nullptr;
    return wrap(m_client.open(address, headers));
}

std::unique_ptr<HttpSession> ClosingClient::start(const QByteArray& address,
                                                  const RequestHeaders& headers)
{
    if (m_closed)
        return nullptr;
    return wrap(m_client.start(address, headers));
}

void ClosingClient::setOnProgress(std::function<void()> hook)
{
    m_client.setOnProgress(std::move(hook));
}

std::unique_ptr<HttpSession> ClosingClient::wrap(std::unique_ptr<HttpSession> session)
{
    // Leaves a null session from the inner client null rather than wrapping it.
    if (!session)
        return nullptr;
    return std::make_unique<Session>(std::move(session), m_closed);
}
