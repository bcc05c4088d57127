// The libcurl client as it was before fetches shared anything: a fresh multi and easy handle for
// every fetch, one fetch at a time. Kept only for the benchmarks' "before" figures.
#include "bench/baselinecurlclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// A loop of redirects ends here rather than going on, request after request, until the open
// time-out.
constexpr long kMaxRedirects = 30;
// How long a waiting read goes between runs of its while-waiting hook: well inside the 100 ms
// that keep a window lively, with room for a late wake-up on a busy machine.
constexpr milliseconds kWaitSlice{50};

QString sizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    if (bytes > 0 && bytes % (KiB * KiB) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (KiB * KiB));
    if (bytes > 0 && bytes % KiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString durationText(milliseconds time)
{
    if (time.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(time.count() / 1000);
    return QStringLiteral("%1 ms").arg(time.count());
}

struct Limits {
    milliseconds open;
    milliseconds stall;
    qint64 pageSize;
    milliseconds pageTime;
};

class BaselineSession : public HttpSession {
public:
    BaselineSession(const Limits& limits, std::shared_ptr<qint64> bytesTaken)
        : m_limits(limits), m_pageLeft(limits.pageTime), m_bytesTaken(std::move(bytesTaken))
    {}

    ~BaselineSession() override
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

    // False when the address could not be opened; failure() says why.
    bool start(const QByteArray& address)
    {
        const auto began = Clock::now();
        m_multi = curl_multi_init();
        m_easy = curl_easy_init();
        if (!m_multi || !m_easy) {
            m_failure = QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT));
            return false;
        }
        // A zero byte would cut the address short and fetch another one: refuse it.
        if (address.contains('\0')) {
            m_failure = QStringLiteral("not a web address");
            return false;
        }

        // Only what HTTP needs besides the user-agent: drop libcurl's own Accept header.
        m_headers = curl_slist_append(nullptr, "Accept:");
        const bool ok =
            m_headers && set(CURLOPT_ERRORBUFFER, m_error) &&
            set(CURLOPT_URL, address.constData()) && set(CURLOPT_PATH_AS_IS, 1L) &&
            set(CURLOPT_PROTOCOLS_STR, "http,https") &&
            set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && set(CURLOPT_FOLLOWLOCATION, 1L) &&
            set(CURLOPT_MAXREDIRS, kMaxRedirects) &&
            set(CURLOPT_USERAGENT, "Netscape Navigator 2.0") &&
            set(CURLOPT_HTTPHEADER, m_headers) && set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
            set(CURLOPT_NOSIGNAL, 1L) &&
            // Only so that it trusts the benchmark's own server; it did not look then.
            (!qEnvironmentVariableIsSet("CURL_CA_BUNDLE") ||
             set(CURLOPT_CAINFO, qgetenv("CURL_CA_BUNDLE").constData())) &&
            set(CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.open.count())) &&
            set(CURLOPT_BUFFERSIZE, long(ReadSize)) &&
            set(CURLOPT_WRITEFUNCTION, &BaselineSession::onBody) && set(CURLOPT_WRITEDATA, this) &&
            set(CURLOPT_HEADERFUNCTION, &BaselineSession::onHeader) &&
            set(CURLOPT_HEADERDATA, this) && curl_multi_add_handle(m_multi, m_easy) == CURLM_OK;
        if (!ok) {
            m_failure = m_error[0] ? QString::fromLocal8Bit(m_error)
                                   : QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT));
            return false;
        }

        const auto deadline = began + m_limits.open;
        while (!m_responseBegun && !m_finished) {
            if (!perform())
                return false;
            if (m_responseBegun || m_finished)
                break;
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                m_failure = QStringLiteral("timed out waiting for the server");
                return false;
            }
            curl_multi_poll(m_multi, nullptr, 0, int(std::min<qint64>(left.count(), 1000)),
                            nullptr);
        }
        m_pageLeft -= Clock::now() - began;
        // A transfer that ended well without a final response of its own (say a redirect that
        // was not followed) still delivered its page; one that failed before it never opened.
        return m_responseBegun || m_result == CURLE_OK;
    }

    qsizetype read(char* buffer, qsizetype max) override
    {
        if (max <= 0)
            return 0;
        // The read's own clock for the stall, and the page's for its time limit; both stop while
        // the hook runs, since what happens in there is the window's business, not the page's.
        auto segment = Clock::now();
        Clock::duration stallLeft = m_limits.stall;
        const auto spend = [&] {
            const auto now = Clock::now();
            stallLeft -= now - segment;
            m_pageLeft -= now - segment;
            segment = now;
        };
        // One byte past the size limit tells a page that goes on from one that ends right there.
        const qint64 room = std::max<qint64>(0, m_limits.pageSize - m_delivered);
        const qsizetype wanted = qsizetype(std::min<qint64>(max, room + 1));
        m_wanted = wanted;
        auto hookDue = segment + kWaitSlice;
        while (m_buffer.size() < wanted && !m_finished) {
            if (m_paused) {
                m_paused = false;
                curl_easy_pause(m_easy, CURLPAUSE_CONT);
                continue;
            }
            if (!perform())
                break;
            if (m_buffer.size() >= wanted || m_finished)
                break;
            const auto now = Clock::now();
            const auto left = std::min(stallLeft, m_pageLeft) - (now - segment);
            if (left <= Clock::duration::zero()) {
                // Too slow to fill the read, or to end in time: the body ends here, as a failed
                // read would.
                spend();
                end(m_pageLeft <= Clock::duration::zero()
                        ? pageTimeText()
                        : QStringLiteral("the page stopped arriving"));
                break;
            }
            if (m_whileWaiting && now >= hookDue) {
                spend();
                const bool goOn = m_whileWaiting();
                segment = Clock::now();
                hookDue = segment + kWaitSlice;
                if (!goOn) {
                    // Given up from within the hook: nothing more of this page is wanted.
                    end(QStringLiteral("the fetch was called off"));
                    m_buffer.clear();
                    return 0;
                }
                continue;
            }
            auto wait = left;
            if (m_whileWaiting)
                wait = std::min<Clock::duration>(wait, hookDue - now);
            const qint64 ms =
                std::clamp<qint64>(std::chrono::ceil<milliseconds>(wait).count(), 1, 1000);
            curl_multi_poll(m_multi, nullptr, 0, int(ms), nullptr);
        }
        spend();
        // A page that arrives quickly but without end runs into its time limit here.
        if (m_pageLeft <= Clock::duration::zero() && !m_finished)
            end(pageTimeText());

        qsizetype n = std::min(max, m_buffer.size());
        bool tooLong = false;
        if (room <= max && m_buffer.size() > room) {
            n = qsizetype(room);
            tooLong = true;
        }
        std::memcpy(buffer, m_buffer.constData(), size_t(n));
        m_buffer.remove(0, n);
        m_delivered += n;
        if (tooLong) {
            end(QStringLiteral("the page was longer than %1").arg(sizeText(m_limits.pageSize)));
            m_buffer.clear();
        }
        return n;
    }

    void setWhileWaiting(WhileWaiting hook) override { m_whileWaiting = std::move(hook); }

    std::optional<int> status() const override
    {
        long code = 0;
        if (!m_easy || curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
            code <= 0)
            return std::nullopt;
        return int(code);
    }

    QString failure() const override { return m_failure; }

private:
    template <typename Value> bool set(CURLoption option, Value value)
    {
        return curl_easy_setopt(m_easy, option, value) == CURLE_OK;
    }

    QString pageTimeText() const
    {
        return QStringLiteral("the page took longer than %1").arg(durationText(m_limits.pageTime));
    }

    // The body ends here, for the reason given unless an earlier one is known.
    void end(const QString& why)
    {
        m_finished = true;
        if (m_failure.isEmpty())
            m_failure = why;
    }

    // A short text for a transfer that failed: the usual failures in plain words, libcurl's own
    // text for the rest.
    QString failureText(CURLcode code) const
    {
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("could not resolve host");
        case CURLE_COULDNT_CONNECT: {
            long error = 0;
            if (curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &error) == CURLE_OK &&
                error == ECONNREFUSED)
                return QStringLiteral("connection refused");
            break;
        }
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("timed out waiting for the server");
        case CURLE_TOO_MANY_REDIRECTS:
            return QStringLiteral("too many redirects");
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: {
            // Refused before anything was sent, or as the target of a redirect; otherwise it is
            // the server's answer that was not HTTP.
            long sent = 0;
            long status = 0;
            curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &sent);
            curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
            if (sent == 0 || (status >= 300 && status < 400))
                return QStringLiteral("not a web address");
            break;
        }
        default:
            break;
        }
        if (m_error[0])
            return QString::fromLocal8Bit(m_error);
        return QString::fromLatin1(curl_easy_strerror(code));
    }

    // Runs the transfer as far as it goes without waiting; false when the multi handle failed.
    bool perform()
    {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(m_multi, &running); code != CURLM_OK) {
            end(QString::fromLatin1(curl_multi_strerror(code)));
            return false;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                m_finished = true;
                m_result = message->data.result;
                if (m_result != CURLE_OK && m_failure.isEmpty())
                    m_failure = failureText(m_result);
            }
        }
        return true;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<BaselineSession*>(user);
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
        auto* self = static_cast<BaselineSession*>(user);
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

    Limits m_limits;
    Clock::duration m_pageLeft;
    std::shared_ptr<qint64> m_bytesTaken;
    WhileWaiting m_whileWaiting;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_buffer;
    qsizetype m_wanted = ReadSize;
    qint64 m_delivered = 0;
    bool m_paused = false;
    bool m_location = false;
    bool m_responseBegun = false;
    bool m_finished = false;
    CURLcode m_result = CURLE_OK;
    QString m_failure;
};

} // namespace

BaselineCurlClient::BaselineCurlClient(milliseconds openTimeout, milliseconds stallTimeout,
                                       qint64 pageSizeLimit, milliseconds pageTimeLimit)
    : m_openTimeout(openTimeout), m_stallTimeout(stallTimeout), m_pageSizeLimit(pageSizeLimit),
      m_pageTimeLimit(pageTimeLimit)
{}

std::unique_ptr<HttpSession> BaselineCurlClient::open(const QByteArray& address,
                                                      const RequestHeaders& headers)
{
    Q_UNUSED(headers);
    // At the first fetch, not at start-up: it sets up OpenSSL, which reads its configuration.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto session = std::make_unique<BaselineSession>(
        Limits{m_openTimeout, m_stallTimeout, m_pageSizeLimit, m_pageTimeLimit}, m_lastBytesTaken);
    if (!session->start(address)) {
        m_openFailure = session->failure();
        return nullptr;
    }
    m_openFailure.clear();
    return session;
}
