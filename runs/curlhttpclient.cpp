#include "runs/curlhttpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
// A loop of redirects ends here rather than going on, request after request, until the open
// time-out.
constexpr long kMaxRedirects = 30;
using std::chrono::milliseconds;

class CurlSession : public HttpSession {
public:
    CurlSession(milliseconds stallTimeout, std::shared_ptr<qint64> bytesTaken)
        : m_stallTimeout(stallTimeout), m_bytesTaken(std::move(bytesTaken))
    {}

    ~CurlSession() override
    {
        if (m_easy) {
            curl_off_t taken = 0;
            if (curl_easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &taken) == CURLE_OK)
                *m_bytesTaken = taken;
            if (m_multi)
                curl_multi_remove_handle(m_multi, m_easy);
            curl_easy_cleanup(m_easy);
        }
        if (m_multi)
            curl_multi_cleanup(m_multi);
        if (m_headers)
            curl_slist_free_all(m_headers);
    }

    bool start(const QByteArray& address, milliseconds openTimeout)
    {
        m_multi = curl_multi_init();
        m_easy = curl_easy_init();
        if (!m_multi || !m_easy)
            return false;

        // Only what HTTP needs besides the user-agent: drop libcurl's own Accept header.
        m_headers = curl_slist_append(nullptr, "Accept:");
        // A zero byte would cut the address short and fetch another one: refuse it.
        const bool ok =
            m_headers && !address.contains('\0') && set(CURLOPT_URL, address.constData()) &&
            set(CURLOPT_PATH_AS_IS, 1L) && set(CURLOPT_PROTOCOLS_STR, "http,https") &&
            set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && set(CURLOPT_FOLLOWLOCATION, 1L) &&
            set(CURLOPT_MAXREDIRS, kMaxRedirects) &&
            set(CURLOPT_USERAGENT, "Netscape Navigator 2.0") &&
            set(CURLOPT_HTTPHEADER, m_headers) && set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
            set(CURLOPT_NOSIGNAL, 1L) &&
            set(CURLOPT_CONNECTTIMEOUT_MS, long(openTimeout.count())) &&
            set(CURLOPT_BUFFERSIZE, long(ReadSize)) &&
            set(CURLOPT_WRITEFUNCTION, &CurlSession::onBody) && set(CURLOPT_WRITEDATA, this) &&
            set(CURLOPT_HEADERFUNCTION, &CurlSession::onHeader) && set(CURLOPT_HEADERDATA, this) &&
            curl_multi_add_handle(m_multi, m_easy) == CURLM_OK;
        if (!ok)
            return false;

        const auto deadline = Clock::now() + openTimeout;
        while (!m_responseBegun && !m_finished) {
            if (!perform())
                return false;
            if (m_responseBegun || m_finished)
                break;
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            curl_multi_poll(m_multi, nullptr, 0, int(std::min<qint64>(left.count(), 1000)),
                            nullptr);
        }
        // A transfer that ended well without a final response of its own (say a redirect that
        // was not followed) still delivered its page; one that failed before it never opened.
        return m_responseBegun || m_result == CURLE_OK;
    }

    qsizetype read(char* buffer, qsizetype max) override
    {
        if (max <= 0)
            return 0;
        m_wanted = max;
        // Measured from the start of the read, not from the last byte: a body that trickles in
        // a byte at a time would otherwise hold the window for ever.
        const auto deadline = Clock::now() + m_stallTimeout;
        while (m_buffer.size() < max && !m_finished) {
            if (m_paused) {
                m_paused = false;
                curl_easy_pause(m_easy, CURLPAUSE_CONT);
                continue;
            }
            if (!perform())
                break;
            if (m_buffer.size() >= max || m_finished)
                break;
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                // The body is too slow to fill the read: it ends here, as a failed read would.
                m_finished = true;
                break;
            }
            curl_multi_poll(m_multi, nullptr, 0, int(std::min<qint64>(left.count(), 1000)),
                            nullptr);
        }
        const qsizetype n = std::min(max, m_buffer.size());
        std::memcpy(buffer, m_buffer.constData(), size_t(n));
        m_buffer.remove(0, n);
        return n;
    }

private:
    template <typename Value> bool set(CURLoption option, Value value)
    {
        return curl_easy_setopt(m_easy, option, value) == CURLE_OK;
    }

    // Runs the transfer as far as it goes without waiting; false when the multi handle failed.
    bool perform()
    {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            m_finished = true;
            return false;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                m_finished = true;
                m_result = message->data.result;
            }
        }
        return true;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlSession*>(user);
        const size_t bytes = size * count;
        // One read waiting is enough: leave the rest on the connection until it is asked for.
        if (self->m_buffer.size() >= self->m_wanted) {
            self->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->m_responseBegun = true;
        self->m_buffer.append(data, qsizetype(bytes));
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlSession*>(user);
        const size_t bytes = size * count;
        const QByteArrayView line(data, qsizetype(bytes));
        if (line.size() >= 9 && line.first(9).compare("location:", Qt::CaseInsensitive) == 0) {
            self->m_location = true;
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(self->m_easy, CURLINFO_RESPONSE_CODE, &code);
            // Interim answers and redirects that will be followed are not the page yet.
            const bool interim = code >= 100 && code < 200;
            const bool redirect = code >= 300 && code < 400 && self->m_location;
            if (!interim && !redirect)
                self->m_responseBegun = true;
            self->m_location = false;
        }
        return bytes;
    }

    milliseconds m_stallTimeout;
    std::shared_ptr<qint64> m_bytesTaken;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    QByteArray m_buffer;
    qsizetype m_wanted = ReadSize;
    bool m_paused = false;
    bool m_location = false;
    bool m_responseBegun = false;
    bool m_finished = false;
    CURLcode m_result = CURLE_OK;
};

} // namespace

CurlHttpClient::CurlHttpClient(milliseconds openTimeout, milliseconds stallTimeout)
    : m_openTimeout(openTimeout), m_stallTimeout(stallTimeout)
{}

std::unique_ptr<HttpSession> CurlHttpClient::open(const QByteArray& address)
{
    // At the first fetch, not at start-up: it sets up OpenSSL, which reads its configuration.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto session = std::make_unique<CurlSession>(m_stallTimeout, m_lastBytesTaken);
    if (!session->start(address, m_openTimeout))
        return nullptr;
    return session;
}
