#include "runs/curl/curlengine.h"

#include "runs/curl/curlsession.h"

#include <algorithm>
#include <mutex>

namespace {

using Clock = CurlEngine::Clock;
using std::chrono::milliseconds;
// A loop of redirects ends here rather than going on, request after request, until the open
// time-out.
constexpr long kMaxRedirects = 30;
// Easy handles kept for the next fetches; each holds its settings, so reuse is cheap.
constexpr std::size_t kIdleHandles = 16;
// A page read to its end for its connection's sake is cut after all past this much of the
// engine's time.
constexpr milliseconds kDrainTime{10000};
// The HSTS file is written at most this often while fetches go on.
constexpr std::chrono::seconds kHstsWriteEvery{60};

} // namespace

CurlEngine::CurlEngine(const HttpClientSettings& settings)
    : openLimit(settings.openTimeout), stallLimit(settings.stallTimeout),
      pageSizeLimit(settings.pageSizeLimit), pageTimeLimit(settings.pageTimeLimit)
{
    // At the first fetch, not at start-up: it sets up OpenSSL, which reads its configuration.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    share = curl_share_init();
    if (share) {
        for (curl_lock_data data :
             {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_HSTS})
            curl_share_setopt(share, CURLSHOPT_SHARE, data);
    }
    if (!settings.hstsFile.isEmpty())
        hsts = std::make_unique<HstsCache>(settings.hstsFile);
    // Trusted certificates as the curl command line takes them, for a proxy that inspects TLS.
    caFile = qgetenv("CURL_CA_BUNDLE");
    if (caFile.isEmpty())
        caFile = qgetenv("SSL_CERT_FILE");
}

CurlEngine::~CurlEngine()
{
    saveHsts(HstsCache::Write::IfAnythingChanged);
    for (const auto& [easy, spent] : draining) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    for (CURL* easy : idle)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    if (share)
        curl_share_cleanup(share);
    for (const auto& [language, lines] : headerLists)
        curl_slist_free_all(lines);
}

curl_slist* CurlEngine::headerLines(const QByteArray& acceptLanguage)
{
    const auto known = headerLists.find(acceptLanguage);
    if (known != headerLists.end())
        return known->second;
    // Only what HTTP needs besides the user agent: drop libcurl's own Accept header.
    curl_slist* lines = curl_slist_append(nullptr, "Accept:");
    if (lines && !acceptLanguage.isEmpty()) {
        curl_slist* more =
            curl_slist_append(lines, QByteArray("Accept-Language: " + acceptLanguage).constData());
        if (!more) {
            curl_slist_free_all(lines);
            lines = nullptr;
        }
    }
    if (lines)
        headerLists.emplace(acceptLanguage, lines);
    return lines;
}

CURL* CurlEngine::takeHandle()
{
    if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        return easy;
    }
    if (!multi)
        return nullptr;
    // At the first fetch: before it, nothing needs the file.
    if (hsts)
        hsts->load();
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    // No CURLOPT_PIPEWAIT: behind a plain HTTP/1.1 connection that is slow to answer, libcurl
    // would hold the next transfers back for a second, or until the first one ends. Whoever starts
    // several fetches of one host at once starts one first (runs/fetchahead.h).
    const auto set = [easy](CURLoption option, auto value) {
        return curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    const bool ok = (!share || set(CURLOPT_SHARE, share)) && set(CURLOPT_PATH_AS_IS, 1L) &&
                    set(CURLOPT_PROTOCOLS_STR, "http,https") &&
                    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
                    set(CURLOPT_FOLLOWLOCATION, 1L) && set(CURLOPT_MAXREDIRS, kMaxRedirects) &&
                    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) && set(CURLOPT_NOSIGNAL, 1L) &&
                    set(CURLOPT_BUFFERSIZE, long(ReadSize)) &&
                    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS)) &&
                    set(CURLOPT_WRITEFUNCTION, &CurlSession::onBody) &&
                    set(CURLOPT_HEADERFUNCTION, &CurlSession::onHeader) &&
                    set(CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE)) &&
                    (caFile.isEmpty() || set(CURLOPT_CAINFO, caFile.constData()));
    if (!ok || (hsts && !hsts->attach(easy))) {
        curl_easy_cleanup(easy);
        return nullptr;
    }
    return easy;
}

void CurlEngine::giveBack(CURL* easy)
{
    if (idle.size() >= kIdleHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    idle.push_back(easy);
}

void CurlEngine::step(Clock::duration wait)
{
    const auto began = Clock::now();
    if (wait > Clock::duration::zero()) {
        const qint64 ms =
            std::clamp<qint64>(std::chrono::ceil<milliseconds>(wait).count(), 1, 1000);
        curl_multi_poll(multi, nullptr, 0, int(ms), nullptr);
    }
    perform();
    const auto elapsed = Clock::now() - began;
    for (CurlSession* session : std::vector<CurlSession*>(sessions))
        session->account(elapsed);
    for (auto drained = draining.begin(); drained != draining.end();) {
        drained->second += elapsed;
        if (drained->second < kDrainTime) {
            ++drained;
            continue;
        }
        curl_multi_remove_handle(multi, drained->first);
        giveBack(drained->first);
        drained = draining.erase(drained);
    }
    if (onProgress && !inProgress) {
        inProgress = true;
        // A copy: the hook may replace itself.
        const std::function<void()> hook = onProgress;
        hook();
        inProgress = false;
    }
}

void CurlEngine::perform()
{
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        void* session = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &session);
        if (session) {
            static_cast<CurlSession*>(session)->done(message->data.result);
            continue;
        }
        const auto drained = std::find_if(draining.begin(), draining.end(),
                                          [easy](const auto& d) { return d.first == easy; });
        if (drained != draining.end()) {
            curl_multi_remove_handle(multi, easy);
            giveBack(easy);
            draining.erase(drained);
        }
    }
    // Written now and then while fetches go on, not only at the end: a session that is killed
    // keeps most of what it learnt.
    if (hstsHeard && Clock::now() - hstsWritten >= kHstsWriteEvery)
        saveHsts(HstsCache::Write::IfHostsChanged);
}

void CurlEngine::drain(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    draining.emplace_back(easy, Clock::duration::zero());
    curl_easy_pause(easy, CURLPAUSE_CONT);
    // What has arrived already often ends it at once, leaving the connection free for the next
    // search that starts now.
    perform();
}

void CurlEngine::saveHsts(HstsCache::Write when)
{
    if (!hsts || !share)
        return;
    hsts->takeFrom(share);
    hsts->save(when);
    hstsHeard = false;
    hstsWritten = Clock::now();
}
