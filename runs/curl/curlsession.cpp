#include "runs/curl/curlsession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using std::chrono::milliseconds;
// How long a wait goes between runs of its while-waiting hook: well inside the 100 ms that keep
// a window lively, with room for a late wake-up on a busy machine.
constexpr milliseconds kWaitSlice{50};
// A page stopped early on an HTTP/1.1 connection whose rest is known to be at most this long is
// read to its end in the background rather than cut, so that its connection serves the next
// search.
constexpr curl_off_t kDrainBytes = 256 * 1024;

QString sizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    if (bytes > 0 && bytes % (KiB * KiB) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (KiB * KiB));
    if (bytes > 0 && bytes % KiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
}

QString durationText(milliseconds time)
{
    if (time.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(time.count() / 1000);
    return QStringLiteral("%1 ms").arg(time.count());
}

} // namespace

CurlSession::CurlSession(std::shared_ptr<CurlEngine> engine) : m_engine(std::move(engine))
{
    m_engine->sessions.push_back(this);
}

template <typename Done> bool CurlSession::wait(Done done)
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
        m_engine->step(m_whileWaiting ? hookDue - now : Clock::duration(std::chrono::seconds(1)));
    }
    return true;
}

CurlSession::~CurlSession()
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

bool CurlSession::start(const QByteArray& address, const RequestHeaders& headers)
{
    // A zero byte would cut the address short and fetch another one: refuse it.
    if (address.contains('\0'))
        return refuse(QStringLiteral("not a web address"));
    m_easy = m_engine->takeHandle();
    if (!m_easy)
        return refuse(QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT)));
    curl_slist* const headerLines = m_engine->headerLines(headers.acceptLanguage);
    if (!headerLines)
        return refuse(QString::fromLatin1(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    const QByteArray target = m_engine->moves.upgraded(address);
    // The handle may have served another kind of request: every header is set afresh.
    const bool ok = set(CURLOPT_ERRORBUFFER, m_error) && set(CURLOPT_URL, target.constData()) &&
                    set(CURLOPT_USERAGENT, headers.userAgent.constData()) &&
                    set(CURLOPT_HTTPHEADER, headerLines) && set(CURLOPT_WRITEDATA, this) &&
                    set(CURLOPT_HEADERDATA, this) && set(CURLOPT_PRIVATE, this) &&
                    curl_multi_add_handle(m_engine->multi, m_easy) == CURLM_OK;
    if (!ok)
        return refuse(m_error[0] ? QString::fromLocal8Bit(m_error)
                                 : QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT)));
    m_inMulti = true;
    return true;
}

qsizetype CurlSession::read(char* buffer, qsizetype max)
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
        end(QStringLiteral("the page was longer than %1").arg(sizeText(m_engine->pageSizeLimit)));
        m_buffer.clear();
    }
    // The next read's clock starts now.
    m_stallSpent = {};
    m_bufferAtReadStart = m_buffer.size();
    m_wanted = ReadSize;
    resume();
    return n;
}

std::optional<int> CurlSession::status() const
{
    long code = 0;
    if (!m_easy || curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
        code <= 0)
        return std::nullopt;
    return int(code);
}

HttpSession::Progress CurlSession::progress() const
{
    if (m_openFailed)
        return Progress::Failed;
    // A transfer that ended well without a final response of its own (say a redirect that
    // was not followed) still delivered its page.
    if (m_responseBegun || (m_finished && m_result == CURLE_OK))
        return Progress::Open;
    return m_finished ? Progress::Failed : Progress::Opening;
}

HttpSession::Progress CurlSession::waitOpen()
{
    if (!wait([this] { return progress() != Progress::Opening; }))
        failOpen(QStringLiteral("the fetch was called off"));
    return progress();
}

bool CurlSession::readReady(qsizetype max) const
{
    if (progress() != Progress::Open)
        return progress() == Progress::Failed;
    const qint64 room = std::max<qint64>(0, m_engine->pageSizeLimit - m_delivered);
    return m_finished || m_buffer.size() >= std::min<qint64>(max, room + 1);
}

void CurlSession::account(Clock::duration elapsed)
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

void CurlSession::done(CURLcode result)
{
    m_result = result;
    noteTaken();
    m_finished = true;
    if (result != CURLE_OK && m_failure.isEmpty())
        m_failure = failureText(result);
    if (result != CURLE_OK && !m_responseBegun)
        m_openFailed = true;
}

size_t CurlSession::onBody(char* data, size_t size, size_t count, void* user)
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

QByteArray CurlSession::finalAddress() const
{
    char* url = nullptr;
    if (!m_easy || curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return {};
    return QByteArray(url);
}

size_t CurlSession::onHeader(char* data, size_t size, size_t count, void* user)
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
    } else if (line.size() >= 9 && line.first(9).compare("location:", Qt::CaseInsensitive) == 0) {
        self->m_location = value(9);
    } else if (line.size() >= 12 &&
               line.first(12).compare("retry-after:", Qt::CaseInsensitive) == 0) {
        self->m_retryAfter = value(12);
    } else if (line.size() >= 26 &&
               line.first(26).compare("strict-transport-security:", Qt::CaseInsensitive) == 0) {
        // Worth writing the sites' list down soon.
        self->m_engine->hstsHeard = true;
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(self->m_easy, CURLINFO_RESPONSE_CODE, &code);
        // Interim answers and redirects that will be followed are not the page yet.
        const bool interim = code >= 100 && code < 200;
        const bool redirect = code >= 300 && code < 400 && !self->m_location.isEmpty();
        if (redirect && (code == 301 || code == 308)) {
            char* url = nullptr;
            if (curl_easy_getinfo(self->m_easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
                self->m_engine->moves.noteMove(url, self->m_location);
        }
        if (!interim && !redirect)
            self->beginResponse();
    }
    return bytes;
}

bool CurlSession::refuse(const QString& why)
{
    m_failure = why;
    m_finished = true;
    m_openFailed = true;
    return false;
}

void CurlSession::beginResponse()
{
    if (m_responseBegun)
        return;
    m_responseBegun = true;
    m_stallSpent = {};
    m_bufferAtReadStart = m_buffer.size();
}

void CurlSession::resume()
{
    if (m_paused && m_inMulti && !m_finished && m_buffer.size() < m_wanted) {
        m_paused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

void CurlSession::failOpen(const QString& why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    m_openFailed = true;
    m_finished = true;
    detach();
}

void CurlSession::end(const QString& why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    m_finished = true;
    detach();
}

void CurlSession::noteTaken()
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

bool CurlSession::drainable() const
{
    curl_off_t length = -1;
    curl_off_t got = 0;
    long version = 0;
    return m_responseBegun && !m_openFailed &&
           curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
           curl_easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &got) == CURLE_OK &&
           curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK && length >= 0 &&
           length - got <= kDrainBytes &&
           (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1);
}

void CurlSession::detach()
{
    if (!m_inMulti)
        return;
    noteTaken();
    curl_multi_remove_handle(m_engine->multi, m_easy);
    m_inMulti = false;
}

QString CurlSession::failureText(CURLcode code) const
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
