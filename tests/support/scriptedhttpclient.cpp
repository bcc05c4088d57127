/*
 * Serves the client's scripted pages through sessions that measure time in ticks instead of
 * waiting. open() records the request and returns a session at once, or nullptr with openFailure
 * set. start() makes a session only when startsAhead is set; such a session opens openTicks ticks
 * later, and each of its reads becomes ready one tick after the last. A session blocks by calling
 * tick() in a loop and runs its WhileWaiting hook at each turn, so the client's onProgress hook
 * sees every tick. Session constructors and destructors keep the open counts, both overall and per
 * host.
 */
#include "tests/support/scriptedhttpclient.h"

#include "runs/hostpauses.h"

#include <algorithm>
#include <cstring>

class ScriptedSession : public HttpSession {
public:
    // m_host and m_openAt rely on members declared before them. For example, a session started
    // ahead at tick 5 with openTicks 3 opens at tick 8, while an open() session opens at the tick
    // it is made.
    ScriptedSession(ScriptedHttpClient& client, QByteArray address, std::optional<QByteArray> page,
                    bool ahead)
        : m_client(client), m_address(std::move(address)), m_page(std::move(page)),
          m_host(HostPauses::hostOf(m_address)), m_ahead(ahead),
          m_openAt(client.ticks +
                   (ahead ? client.openTicksOf.value(m_address, client.openTicks) : 0)),
          m_readyAt(m_openAt)
    {
        ++m_client.openSessions;
        const int toHost = ++m_client.m_openByHost[m_host];
        // mostOpen and mostOpenToAHost only ever rise; they hold the highest counts seen.
        m_client.mostOpen = std::max(m_client.mostOpen, m_client.openSessions);
        m_client.mostOpenToAHost = std::max(m_client.mostOpenToAHost, toHost);
    }
    ~ScriptedSession() override
    {
        --m_client.openSessions;
        --m_client.m_openByHost[m_host];
        // m_reads counts only reads that got past the wait on a session with a page. A session
        // whose reads all gave up, or that had no page, is listed as unread.
        if (m_reads == 0)
            m_client.closedUnread << m_address;
    }

    qsizetype read(char* buffer, qsizetype max) override
    {
        // Returns 0 both when the hook gave up and when the session has no page.
        if (!waitFor([&] { return readReady(max); }) || !m_page)
            return 0;
        const int number = m_reads++;
        ++m_client.reads;
        const QList<qsizetype>& sizes = m_client.readSizes;
        // The n-th read asks for readSizes[n], and the last entry repeats. For example, a 12-byte
        // page with readSizes {10, 3} and max 100 returns 10, then 2, then 0 at the end.
        const qsizetype size =
            sizes.isEmpty() ? max : sizes.at(std::min<qsizetype>(number, sizes.size() - 1));
        const qsizetype n = std::clamp<qsizetype>(m_page->size() - m_at, 0, std::min(size, max));
        m_client.lastBuffer = buffer;
        std::memcpy(buffer, m_page->constData() + m_at, size_t(n));
        m_at += n;
        // For a session started ahead, the next read is ready one tick later; for an open()
        // session it is ready at once.
        m_readyAt = m_client.ticks + (m_ahead ? 1 : 0);
        if (m_client.onRead)
            m_client.onRead(m_address, number);
        return n;
    }

    void setWhileWaiting(WhileWaiting hook) override { m_hook = std::move(hook); }
    std::optional<int> status() const override
    {
        const auto status = m_client.statuses.constFind(m_address);
        // A status is reported only while the session is Open, so one that is opening or failed
        // has none.
        if (status == m_client.statuses.constEnd() || progress() != Progress::Open)
            return std::nullopt;
        return *status;
    }
    QString failure() const override
    {
        if (!m_page)
            return m_client.failures.value(m_address);
        // For a page, the scripted failure appears only once every byte has been read.
        return m_at >= m_page->size() ? m_client.failures.value(m_address) : QString();
    }
    QByteArray retryAfter() const override { return m_client.retryAfters.value(m_address); }
    QByteArray finalAddress() const override
    {
        return m_client.finalAddresses.value(m_address, m_address);
    }
    Progress progress() const override
    {
        // An open() session has m_openAt equal to the tick it was made, so it is never Opening.
        if (m_client.ticks < m_openAt)
            return Progress::Opening;
        return m_page ? Progress::Open : Progress::Failed;
    }
    Progress waitOpen() override
    {
        waitFor([this] { return progress() != Progress::Opening; });
        return progress();
    }
    bool readReady(qsizetype) const override
    {
        return progress() != Progress::Opening && m_client.ticks >= m_readyAt;
    }

private:
    // Lets ticks pass, running the hook at each, until done(); false when the hook gave up.
    template <typename Done> bool waitFor(Done done)
    {
        // done() is checked first, so a wait that is already satisfied neither ticks nor runs the
        // hook.
        while (!done()) {
            if (m_hook && !m_hook())
                return false;
            m_client.tick();
        }
        return true;
    }

    ScriptedHttpClient& m_client;
    QByteArray m_address;
    std::optional<QByteArray> m_page;
    QString m_host;
    bool m_ahead;
    int m_openAt;
    int m_readyAt;
    WhileWaiting m_hook;
    qsizetype m_at = 0;
    int m_reads = 0;
};

void ScriptedHttpClient::tick()
{
    ++ticks;
    if (m_onProgress) {
        // The hook may replace itself.
        const std::function<void()> hook = m_onProgress;
        hook();
    }
}

int ScriptedHttpClient::openTo(const QByteArray& address) const
{
    return m_openByHost.value(HostPauses::hostOf(address));
}

void ScriptedHttpClient::noteOpen(const QByteArray& address, const RequestHeaders& headers)
{
    opened << address;
    requestHeaders << headers;
    if (onOpen)
        onOpen(address);
}

std::unique_ptr<HttpSession> ScriptedHttpClient::make(const QByteArray& address, bool ahead)
{
    const auto page = pages.constFind(address);
    return std::make_unique<ScriptedSession>(
        *this, address, page == pages.constEnd() ? std::nullopt : std::optional(*page), ahead);
}

std::unique_ptr<HttpSession> ScriptedHttpClient::open(const QByteArray& address,
                                                      const RequestHeaders& headers)
{
    noteOpen(address, headers);
    // Only open() fails outright for a missing page; start() makes a session that reports Failed
    // once it opens.
    if (!pages.contains(address)) {
        m_openFailure = failures.value(address);
        return nullptr;
    }
    m_openFailure.clear();
    return make(address, false);
}

std::unique_ptr<HttpSession> ScriptedHttpClient::start(const QByteArray& address,
                                                       const RequestHeaders& headers)
{
    // Returns before noteOpen, so opened, requestHeaders and onOpen see nothing of this request.
    if (!startsAhead)
        return nullptr;
    noteOpen(address, headers);
    return make(address, true);
}
