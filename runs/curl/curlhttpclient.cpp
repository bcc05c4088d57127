#include "runs/curl/curlhttpclient.h"

#include <curl/curl.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// A loop of redirects ends here rather than going on, request after request, until the open
// time-out.
constexpr long kMaxRedirects = 30;
// How long a wait goes between runs of its while-waiting hook: well inside the 100 ms that keep
// a window lively, with room for a late wake-up on a busy machine.
constexpr milliseconds kWaitSlice{50};
// Easy handles kept for the next fetches; each holds its settings, so reuse is cheap.
constexpr std::size_t kIdleHandles = 16;
// A page stopped early on an HTTP/1.1 connection whose rest is known to be at most this long is
// read to its end in the background rather than cut, so that its connection serves the next
// search; within this much of the engine's time, else it is cut after all.
constexpr curl_off_t kDrainBytes = 256 * 1024;
constexpr milliseconds kDrainTime{10000};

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

// An absolute address cut into its scheme, its authority and the rest (path, query, fragment).
struct Origin {
    QByteArray scheme;
    QByteArray authority;
    QByteArray rest;

    static std::optional<Origin> of(QByteArrayView address)
    {
        const qsizetype colon = address.indexOf("://");
        if (colon <= 0)
            return std::nullopt;
        Origin o;
        o.scheme = address.first(colon).toByteArray().toLower();
        const QByteArrayView after = address.sliced(colon + 3);
        qsizetype end = 0;
        while (end < after.size() && after[end] != '/' && after[end] != '?' && after[end] != '#')
            ++end;
        o.authority = after.first(end).toByteArray();
        o.rest = after.sliced(end).toByteArray();
        if (o.authority.isEmpty())
            return std::nullopt;
        return o;
    }
    // The host in lower case with the port, the scheme's own when none is given.
    QByteArray hostAndPort() const
    {
        QByteArray hostPort = authority.mid(authority.lastIndexOf('@') + 1);
        QByteArray host = hostPort;
        QByteArray port;
        const qsizetype bracket = hostPort.lastIndexOf(']');
        const qsizetype colon = hostPort.lastIndexOf(':');
        if (colon > bracket) {
            host = hostPort.left(colon);
            port = hostPort.mid(colon + 1);
        }
        if (port.isEmpty())
            port = scheme == "https" ? "443" : "80";
        return host.toLower() + ':' + port;
    }
    QByteArray host() const
    {
        const QByteArray hostPort = hostAndPort();
        return hostPort.left(hostPort.lastIndexOf(':'));
    }
};

class CurlSession;

} // namespace

struct CurlEngine {
    milliseconds openLimit;
    milliseconds stallLimit;
    qint64 pageSizeLimit;
    milliseconds pageTimeLimit;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    curl_slist* headers = nullptr;
    QByteArray hstsFile;
    QByteArray caFile;
    std::vector<CURL*> idle;
    std::vector<CurlSession*> sessions;
    // Transfers read to their end for their connection's sake, with the time they have taken.
    std::vector<std::pair<CURL*, Clock::duration>> draining;
    // http origins ("host:port") that moved for good to the same place on https, with the
    // authority they moved to.
    QHash<QByteArray, QByteArray> moved;
    std::function<void()> onProgress;
    bool inProgress = false;
    qint64 lastBytesTaken = 0;
    long connections = 0;

    CurlEngine(const HttpClientSettings& settings);
    ~CurlEngine();

    CURL* takeHandle();
    void giveBack(CURL* easy);
    // Waits up to `wait` for any transfer to move, moves them all on, counts the time against the
    // pages that waited, and tells the progress hook.
    void step(Clock::duration wait);
    // Moves every transfer on as far as it goes without waiting, and takes the finished ones.
    void perform();
    // Takes over a transfer that nobody reads any more, to read its rest and keep its connection.
    void drain(CURL* easy);
    void noteMove(QByteArrayView from, QByteArrayView location);
    QByteArray upgraded(const QByteArray& address) const;
};

namespace {

class CurlSession : public HttpSession {
public:
    explicit CurlSession(std::shared_ptr<CurlEngine> engine) : m_engine(std::move(engine))
    {
        m_engine->sessions.push_back(this);
    }

    ~CurlSession() override
    {
        std::erase(m_engine->sessions, this);
        if (m_inMulti && !m_finished && drainable()) {
            noteTaken();
            m_engine->drain(m_easy);
            return;
        }
        detach();
        if (m_easy)
            m_engine->giveBack(m_easy);
    }

    // Sends the request; false when it was refused before anything was sent.
    bool start(const QByteArray& address)
    {
        // A zero byte would cut the address short and fetch another one: refuse it.
        if (address.contains('\0'))
            return refuse(QStringLiteral("not a web address"));
        m_easy = m_engine->takeHandle();
        if (!m_easy)
            return refuse(QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT)));
        const QByteArray target = m_engine->upgraded(address);
        const bool ok = set(CURLOPT_ERRORBUFFER, m_error) && set(CURLOPT_URL, target.constData()) &&
                        set(CURLOPT_WRITEDATA, this) && set(CURLOPT_HEADERDATA, this) &&
                        set(CURLOPT_PRIVATE, this) &&
                        curl_multi_add_handle(m_engine->multi, m_easy) == CURLM_OK;
        if (!ok)
            return refuse(m_error[0] ? QString::fromLocal8Bit(m_error)
                                     : QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT)));
        m_inMulti = true;
        return true;
    }

    qsizetype read(char* buffer, qsizetype max) override
    {
        if (max <= 0 || waitOpen() != Progress::Open)
            return 0;
        // One byte past the size limit tells a page that goes on from one that ends right there.
        const qint64 room = std::max<qint64>(0, m_engine->pageSizeLimit - m_delivered);
        m_wanted = qsizetype(std::min<qint64>(max, room + 1));
        resume();
        if (!wait([this] { return m_buffer.size() >= m_wanted || m_finished; })) {
            // Given up from within the hook: nothing more of this page is wanted.
            end(QStringLiteral("the fetch was called off"));
            m_buffer.clear();
            return 0;
        }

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
            end(QStringLiteral("the page was longer than %1")
                    .arg(sizeText(m_engine->pageSizeLimit)));
            m_buffer.clear();
        }
        // The next read's clock starts now.
        m_stallSpent = {};
        m_bufferAtReadStart = m_buffer.size();
        m_wanted = ReadSize;
        resume();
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
    QByteArray retryAfter() const override { return m_retryAfter; }

    Progress progress() const override
    {
        if (m_openFailed)
            return Progress::Failed;
        // A transfer that ended well without a final response of its own (say a redirect that
        // was not followed) still delivered its page.
        if (m_responseBegun || (m_finished && m_result == CURLE_OK))
            return Progress::Open;
        return m_finished ? Progress::Failed : Progress::Opening;
    }

    Progress waitOpen() override
    {
        if (!wait([this] { return progress() != Progress::Opening; }))
            failOpen(QStringLiteral("the fetch was called off"));
        return progress();
    }

    bool readReady(qsizetype max) const override
    {
        if (progress() != Progress::Open)
            return progress() == Progress::Failed;
        const qint64 room = std::max<qint64>(0, m_engine->pageSizeLimit - m_delivered);
        return m_finished || m_buffer.size() >= std::min<qint64>(max, room + 1);
    }

    // The time the engine just spent moving transfers on, counted against this page's limits
    // when the page was what it waited for.
    void account(Clock::duration elapsed)
    {
        if (m_finished)
            return;
        if (!m_responseBegun) {
            m_openSpent += elapsed;
            if (m_openSpent >= m_engine->openLimit)
                failOpen(QStringLiteral("timed out waiting for the server"));
            return;
        }
        // A read is waiting for its reader, not for the page.
        if (m_buffer.size() >= m_wanted)
            return;
        m_stallSpent += elapsed;
        m_pageSpent += elapsed;
        m_quietSpent += elapsed;
        if (m_openSpent + m_pageSpent >= m_engine->pageTimeLimit) {
            end(QStringLiteral("the page took longer than %1")
                    .arg(durationText(m_engine->pageTimeLimit)));
        } else if (m_stallSpent >= m_engine->stallLimit) {
            // Too slow to fill the read: the body ends here, as a failed read would. Bytes that
            // still came in the latter half of the wait make a page that trickles.
            const bool trickles =
                m_buffer.size() > m_bufferAtReadStart && m_quietSpent < m_engine->stallLimit / 2;
            end(trickles ? QStringLiteral("the page arrived too slowly")
                         : QStringLiteral("the page stopped arriving"));
        }
    }

    // The transfer is over, for the reason libcurl gives.
    void done(CURLcode result)
    {
        m_result = result;
        noteTaken();
        m_finished = true;
        if (result != CURLE_OK && m_failure.isEmpty())
            m_failure = failureText(result);
        if (result != CURLE_OK && !m_responseBegun)
            m_openFailed = true;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlSession*>(user);
        const size_t bytes = size * count;
        // The rest of a page read only for its connection's sake.
        if (!self)
            return bytes;
        // One read waiting is enough: leave the rest on the connection until it is asked for.
        if (self->m_buffer.size() >= self->m_wanted) {
            self->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->beginResponse();
        self->m_buffer.append(data, qsizetype(bytes));
        if (bytes > 0)
            self->m_quietSpent = {};
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlSession*>(user);
        const size_t bytes = size * count;
        if (!self)
            return bytes;
        const QByteArrayView line(data, qsizetype(bytes));
        const auto value = [&](qsizetype nameLength) {
            return line.sliced(nameLength).trimmed().toByteArray();
        };
        if (line.startsWith("HTTP/")) {
            // Each response of a redirect chain speaks for itself.
            self->m_location.clear();
            self->m_retryAfter.clear();
        } else if (line.size() >= 9 &&
                   line.first(9).compare("location:", Qt::CaseInsensitive) == 0) {
            self->m_location = value(9);
        } else if (line.size() >= 12 &&
                   line.first(12).compare("retry-after:", Qt::CaseInsensitive) == 0) {
            self->m_retryAfter = value(12);
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(self->m_easy, CURLINFO_RESPONSE_CODE, &code);
            // Interim answers and redirects that will be followed are not the page yet.
            const bool interim = code >= 100 && code < 200;
            const bool redirect = code >= 300 && code < 400 && !self->m_location.isEmpty();
            if (redirect && (code == 301 || code == 308)) {
                char* url = nullptr;
                if (curl_easy_getinfo(self->m_easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
                    url)
                    self->m_engine->noteMove(url, self->m_location);
            }
            if (!interim && !redirect)
                self->beginResponse();
        }
        return bytes;
    }

private:
    template <typename Value> bool set(CURLoption option, Value value)
    {
        return curl_easy_setopt(m_easy, option, value) == CURLE_OK;
    }

    bool refuse(const QString& why)
    {
        m_failure = why;
        m_finished = true;
        m_openFailed = true;
        return false;
    }

    void beginResponse()
    {
        if (m_responseBegun)
            return;
        m_responseBegun = true;
        m_stallSpent = {};
        m_bufferAtReadStart = m_buffer.size();
    }

    // Waits until done() holds, running the hook every slice; false when the hook gave up.
    template <typename Done> bool wait(Done done)
    {
        auto hookDue = Clock::now() + kWaitSlice;
        while (!done()) {
            const auto now = Clock::now();
            if (m_whileWaiting && now >= hookDue) {
                if (!m_whileWaiting())
                    return false;
                hookDue = Clock::now() + kWaitSlice;
                continue;
            }
            m_engine->step(m_whileWaiting ? hookDue - now
                                          : Clock::duration(std::chrono::seconds(1)));
        }
        return true;
    }

    // Lets a paused transfer go on once a read has room for more.
    void resume()
    {
        if (m_paused && m_inMulti && !m_finished && m_buffer.size() < m_wanted) {
            m_paused = false;
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
        }
    }

    void failOpen(const QString& why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        m_openFailed = true;
        m_finished = true;
        detach();
    }

    // The body ends here, for the reason given unless an earlier one is known; the transfer
    // stops.
    void end(const QString& why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        m_finished = true;
        detach();
    }

    void noteTaken()
    {
        if (m_taken || !m_easy)
            return;
        m_taken = true;
        curl_off_t taken = 0;
        if (curl_easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &taken) == CURLE_OK)
            m_engine->lastBytesTaken = taken;
        long connects = 0;
        if (curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
            m_engine->connections += connects;
    }

    // Whether the rest of an HTTP/1.1 page is known to be short: it is cheaper to read it than to
    // open another connection for the next search. An HTTP/2 stream is reset at no such cost.
    bool drainable() const
    {
        curl_off_t length = -1;
        curl_off_t got = 0;
        long version = 0;
        return m_responseBegun && !m_openFailed &&
               curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
               curl_easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &got) == CURLE_OK &&
               curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
               length >= 0 && length - got <= kDrainBytes &&
               (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1);
    }

    // Out of the engine: a transfer still under way stops, its stream reset or its connection
    // closed.
    void detach()
    {
        if (!m_inMulti)
            return;
        noteTaken();
        curl_multi_remove_handle(m_engine->multi, m_easy);
        m_inMulti = false;
    }

    // A short text for a transfer that failed: the usual failures in plain words, libcurl's own
    // text for the rest.
    QString failureText(CURLcode code) const
    {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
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
        case CURLE_OUT_OF_MEMORY:
            // libcurl refuses a header line beyond its limit this way: on a redirect, that is
            // the address it points at.
            if (status >= 300 && status < 400)
                return QStringLiteral("the redirect's address was too long");
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: {
            // Refused before anything was sent, or as the target of a redirect; otherwise it is
            // the server's answer that was not HTTP.
            long sent = 0;
            curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &sent);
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
    // Only what HTTP needs besides the user-agent: drop libcurl's own Accept header.
    headers = curl_slist_append(nullptr, "Accept:");
    if (!settings.hstsFile.isEmpty()) {
        // libcurl writes the file beside itself and renames it into place.
        QDir().mkpath(QFileInfo(settings.hstsFile).path());
        hstsFile = QFile::encodeName(settings.hstsFile);
    }
    // Trusted certificates as the curl command line takes them, for a proxy that inspects TLS.
    caFile = qgetenv("CURL_CA_BUNDLE");
    if (caFile.isEmpty())
        caFile = qgetenv("SSL_CERT_FILE");
}

CurlEngine::~CurlEngine()
{
    for (const auto& [easy, spent] : draining) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    // Each handle writes the HSTS file as it goes.
    for (CURL* easy : idle)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    if (share)
        curl_share_cleanup(share);
    if (headers)
        curl_slist_free_all(headers);
}

CURL* CurlEngine::takeHandle()
{
    if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        return easy;
    }
    if (!multi || !headers)
        return nullptr;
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
                    set(CURLOPT_USERAGENT, "Netscape Navigator 2.0") &&
                    set(CURLOPT_HTTPHEADER, headers) && set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
                    set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_BUFFERSIZE, long(ReadSize)) &&
                    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS)) &&
                    set(CURLOPT_WRITEFUNCTION, &CurlSession::onBody) &&
                    set(CURLOPT_HEADERFUNCTION, &CurlSession::onHeader) &&
                    set(CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE)) &&
                    (hstsFile.isEmpty() || set(CURLOPT_HSTS, hstsFile.constData())) &&
                    (caFile.isEmpty() || set(CURLOPT_CAINFO, caFile.constData()));
    if (!ok) {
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

void CurlEngine::noteMove(QByteArrayView from, QByteArrayView location)
{
    const auto was = Origin::of(from);
    const auto now = Origin::of(location);
    if (!was || !now || was->scheme != "http" || now->scheme != "https" ||
        was->host() != now->host() || was->rest != now->rest)
        return;
    moved.insert(was->hostAndPort(), now->authority);
}

QByteArray CurlEngine::upgraded(const QByteArray& address) const
{
    const auto origin = Origin::of(address);
    if (!origin || origin->scheme != "http")
        return address;
    const auto to = moved.constFind(origin->hostAndPort());
    if (to == moved.constEnd())
        return address;
    return "https://" + *to + origin->rest;
}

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
    m_engine->onProgress = {};
}

std::unique_ptr<HttpSession> CurlHttpClient::start(const QByteArray& address)
{
    auto session = std::make_unique<CurlSession>(m_engine);
    session->start(address);
    return session;
}

std::unique_ptr<HttpSession> CurlHttpClient::open(const QByteArray& address)
{
    auto session = start(address);
    if (session->waitOpen() != HttpSession::Progress::Open) {
        m_openFailure = session->failure();
        return nullptr;
    }
    m_openFailure.clear();
    return session;
}

void CurlHttpClient::poll()
{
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
