/*
 * The libcurl HttpClient: every session it starts holds the same CurlEngine through a shared
 * pointer, so the engine lives on while any session does. The client's calls only forward to the
 * engine, reading its counters or calling its step and saveHsts.
 */
#include "runs/curl/curlhttpclient.h"

#include "runs/curl/curlengine.h"
#include "runs/curl/curlsession.h"

using Clock = CurlEngine::Clock;
using std::chrono::milliseconds;

CurlHttpClient::CurlHttpClient(const HttpClientSettings& settings)
    : m_engine(std::make_shared<CurlEngine>(settings))
{}

CurlHttpClient::CurlHttpClient(milliseconds openTimeout, milliseconds stallTimeout,
                               qint64 pageSizeLimit, milliseconds pageTimeLimit)
    : CurlHttpClient(
          HttpClientSettings{openTimeout, stallTimeout, pageSizeLimit, pageTimeLimit, {}})
{}

CurlHttpClient::~CurlHttpClient()
{
    // Sessions may keep the engine alive after the client is gone; clearing the hook stops their
    // waits from calling it.
    m_engine->onProgress = {};
}

std::unique_ptr<HttpSession> CurlHttpClient::start(const QByteArray& address,
                                                   const RequestHeaders& headers)
{
    auto session = std::make_unique<CurlSession>(m_engine);
    session->start(address, headers);
    return session;
}

std::unique_ptr<HttpSession> CurlHttpClient::open(const QByteArray& address,
                                                  const RequestHeaders& headers)
{
    auto session = start(address, headers);
    // Blocks, stepping the engine, until a response begins or the fetch fails; dropping the failed
    // session hands its handle back.
    if (session->waitOpen() != HttpSession::Progress::Open) {
        m_openFailure = session->failure();
        return nullptr;
    }
    m_openFailure.clear();
    return session;
}

void CurlHttpClient::poll()
{
    // A zero wait moves transfers on without blocking.
    m_engine->step(Clock::duration::zero());
}

void CurlHttpClient::setOnProgress(std::function<void()> hook)
{
    m_engine->onProgress = std::move(hook);
}

qint64 CurlHttpClient::lastBytesTaken() const
{
    return m_engine->lastBytesTaken;
}

long CurlHttpClient::connectionsOpened() const
{
    return m_engine->connections;
}

int CurlHttpClient::draining() const
{
    return int(m_engine->draining.size());
}

void CurlHttpClient::flush()
{
    // Writes even when only dates changed, not just hosts.
    m_engine->saveHsts(HstsCache::Write::IfAnythingChanged);
}

int CurlHttpClient::hstsFileReads() const
{
    return m_engine->hsts ? m_engine->hsts->fileReads() : 0;
}
