#include "tests/support/scriptedhttpclient.h"

#include <algorithm>
#include <cstring>

namespace {
class ScriptedSession : public HttpSession {
public:
    ScriptedSession(ScriptedHttpClient& client, QByteArray address, QByteArray page)
        : m_client(client), m_address(std::move(address)), m_page(std::move(page))
    {
        ++m_client.openSessions;
    }
    ~ScriptedSession() override { --m_client.openSessions; }

    qsizetype read(char* buffer, qsizetype max) override
    {
        const int number = m_reads++;
        ++m_client.reads;
        const QList<qsizetype>& sizes = m_client.readSizes;
        const qsizetype size =
            sizes.isEmpty() ? max : sizes.at(std::min<qsizetype>(number, sizes.size() - 1));
        const qsizetype n = std::clamp<qsizetype>(m_page.size() - m_at, 0, std::min(size, max));
        m_client.lastBuffer = buffer;
        std::memcpy(buffer, m_page.constData() + m_at, size_t(n));
        m_at += n;
        if (m_client.onRead)
            m_client.onRead(m_address, number);
        return n;
    }

    std::optional<int> status() const override
    {
        const auto status = m_client.statuses.constFind(m_address);
        if (status == m_client.statuses.constEnd())
            return std::nullopt;
        return *status;
    }
    QString failure() const override
    {
        return m_at >= m_page.size() ? m_client.failures.value(m_address) : QString();
    }

private:
    ScriptedHttpClient& m_client;
    QByteArray m_address;
    QByteArray m_page;
    qsizetype m_at = 0;
    int m_reads = 0;
};
} // namespace

std::unique_ptr<HttpSession> ScriptedHttpClient::open(const QByteArray& address)
{
    opened << address;
    if (onOpen)
        onOpen(address);
    const auto page = pages.constFind(address);
    if (page == pages.constEnd()) {
        m_openFailure = failures.value(address);
        return nullptr;
    }
    m_openFailure.clear();
    return std::make_unique<ScriptedSession>(*this, address, *page);
}
