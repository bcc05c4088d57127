/*
 * Fetches a result page and turns what the count scanner read into a result text, a status and a
 * reason. PageFetch owns one HttpSession from its open to its end: advance() reads only what is
 * ready, and finish() waits with events pumped. Both end in conclude() or openFailed(), which set
 * m_over and drop the session, so any later call returns the stored outcome. reasonFor puts a
 * check page first, then joins any status outside 2xx with the page's reason. GetResultCount runs
 * a single fetch, opened only by finish().
 */
#include "runs/resultcount.h"

#include "platform/desktopservices.h"
#include "runs/httpclient.h"

#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// The standard reason phrases, so that a refusal by the server reads as one in the reason.
struct Phrase {
    int status;
    const char* text;
};
// Searched linearly by httpStatusText; a status missing here, such as 418, gets only its number.
constexpr Phrase ReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {511, "Network Authentication Required"},
};

// Why a page that was read gave the result it did, without its status; empty for a count.
QString pageReason(const CountScanner& scanner, const HttpSession& session)
{
    // A count read wins over any session failure: too many items and an at-least count still get a
    // reason, and a plain count gets none, so reasonFor adds no status to it.
    if (scanner.countFound()) {
        if (scanner.tooMany())
            return QStringLiteral("too many items");
        if (scanner.atLeast())
            return atLeastReason(QString::fromLatin1(scanner.value()));
        return QString();
    }
    // Without a count, the transfer's own failure, when there is one, explains the result before
    // the page's content does.
    const QString failure = session.failure();
    if (!failure.isEmpty())
        return failure;
    // The marker was seen, but what followed it did not read as a count.
    if (scanner.markerFound())
        return QStringLiteral("the count was not readable");
    return QStringLiteral("no count on the page");
}

// Whether the address is the site's check that a person is searching, where it sends a program
// instead of the results.
bool isPersonCheckAddress(const QByteArray& address)
{
    // An unknown final address, which is empty, is never taken for the check.
    if (address.isEmpty())
        return false;
    // Parsed tolerantly and compared by path alone, so the host and the query don't matter, and
    // deeper paths under these prefixes count too.
    const QString path = QUrl::fromEncoded(address, QUrl::TolerantMode).path();
    return path.startsWith(QLatin1String("/splashui/challenge")) ||
           path.startsWith(QLatin1String("/splashui/captcha"));
}

// A block or an outage by the server shows first, whatever else went wrong with its page.
QString reasonFor(const CountScanner& scanner, const HttpSession& session)
{
    // The check page says what to do, whatever the status it came with.
    if (scanner.personCheck())
        return PersonCheckReason;
    // Example: status 503 with "no count on the page" gives "HTTP 503 Service Unavailable, no
    // count on the page"; a 2xx status, no status or an empty reason leaves the reason as it is.
    const QString reason = pageReason(scanner, session);
    if (const std::optional<int> status = session.status();
        !reason.isEmpty() && status && *status / 100 != 2)
        return httpStatusText(*status) + QStringLiteral(", ") + reason;
    return reason;
}

} // namespace

QString httpStatusText(int status)
{
    QString text = QStringLiteral("HTTP %1").arg(status);
    const auto phrase = std::find_if(std::begin(ReasonPhrases), std::end(ReasonPhrases),
                                     [status](const Phrase& p) { return p.status == status; });
    if (phrase != std::end(ReasonPhrases))
        text += u' ' + QLatin1String(phrase->text);
    return text;
}

PageFetch::PageFetch(HttpClient& client, QByteArray address, RequestHeaders headers, bool startNow)
    : m_client(client), m_address(std::move(address)), m_headers(std::move(headers))
{
    // Without startNow, m_session stays null until finish() opens it, so started() is false until
    // then.
    if (startNow)
        m_session = m_client.start(m_address, m_headers);
}

PageFetch::~PageFetch() = default;

bool PageFetch::opening() const
{
    return m_session && m_session->progress() == HttpSession::Progress::Opening;
}

bool PageFetch::advance()
{
    // Once over, the stored outcome stands; without a session (not started ahead) there is nothing
    // yet to read.
    if (m_over)
        return true;
    if (!m_session)
        return false;
    switch (m_session->progress()) {
    case HttpSession::Progress::Opening:
        return false;
    // A failed open ends the fetch just as it does in finish().
    case HttpSession::Progress::Failed:
        openFailed(m_session->failure());
        return true;
    case HttpSession::Progress::Open:
        break;
    }
    // Allocated once per fetch, the first time reading begins, whether here or in finish().
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(ReadSize);
    while (m_session->readReady(ReadSize)) {
        // The clamp keeps a negative count from being used as a length and an oversized one from
        // running past the buffer.
        const qsizetype n =
            std::clamp<qsizetype>(m_session->read(m_buffer.get(), ReadSize), 0, ReadSize);
        const CountScanner::State state = m_scanner.feed(QByteArrayView(m_buffer.get(), n));
        // A read of zero bytes ends the page, so conclude() judges with what the scanner has by
        // then.
        if (state == CountScanner::State::Done || n == 0) {
            conclude();
            return true;
        }
    }
    return false;
}

FetchOutcome PageFetch::finish(DesktopServices& services)
{
    if (m_over)
        return m_outcome;
    // A wait on a slow open or a slow page keeps the window alive.
    const auto pump = [&services] {
        services.PumpEvents();
        return true;
    };
    // Not started ahead: it opens now, first through start() with waitOpen pumping events, and
    // only when start() gives no session through the client's blocking open().
    if (!m_session) {
        services.PumpEvents();
        services.SetWaitPointer(true);
        QString failure;
        m_session = m_client.start(m_address, m_headers);
        if (m_session) {
            m_session->setWhileWaiting(pump);
            // Any end of the wait other than Open is a failure; its message is kept before the
            // session is dropped.
            if (m_session->waitOpen() != HttpSession::Progress::Open) {
                failure = m_session->failure();
                m_session.reset();
            }
        } else {
            // A client that fetches one address at a time handles no events while it opens.
            m_session = m_client.open(m_address, m_headers);
            if (!m_session)
                failure = m_client.openFailure();
        }
        // The wait pointer goes off on every path before a failure is reported.
        services.SetWaitPointer(false);
        if (!m_session) {
            openFailed(failure);
            return m_outcome;
        }
    } else {
        m_session->setWhileWaiting(pump);
        // Started ahead: an open still in progress is waited out here, and a failed open ends the
        // fetch as in advance().
        if (m_session->progress() == HttpSession::Progress::Opening) {
            services.SetWaitPointer(true);
            m_session->waitOpen();
            services.SetWaitPointer(false);
        }
        if (m_session->progress() == HttpSession::Progress::Failed) {
            openFailed(m_session->failure());
            return m_outcome;
        }
    }
    // Set again, so a session opened through open() also pumps events while a read waits.
    m_session->setWhileWaiting(pump);

    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(ReadSize);
    // Reads one block and feeds it to the scanner, with the count clamped as in advance().
    const auto readOne = [this] {
        const qsizetype n =
            std::clamp<qsizetype>(m_session->read(m_buffer.get(), ReadSize), 0, ReadSize);
        m_scanner.feed(QByteArrayView(m_buffer.get(), n));
        return n;
    };
    // Reads while the scanner still searches for the marker, pumping events after each block; an
    // empty read ends the loop as the page's end.
    if (m_scanner.state() == CountScanner::State::Searching) {
        for (;;) {
            const qsizetype n = readOne();
            if (m_scanner.state() != CountScanner::State::Searching)
                break;
            services.PumpEvents();
            if (n == 0)
                break;
        }
    }
    if (m_scanner.markerFound()) {
        // Once the marker is found, reads block after block with no events pumped between them,
        // until the scanner leaves AwaitingEnd.
        while (m_scanner.state() == CountScanner::State::AwaitingEnd)
            readOne();
        services.PumpEvents();
        if (m_scanner.countFound())
            services.PumpEvents();
    }
    conclude();
    return m_outcome;
}

void PageFetch::openFailed(const QString& failure)
{
    // An open failure gives an empty result text and no status; an empty failure message is
    // replaced by a generic one.
    m_outcome = {QString(), std::nullopt,
                 failure.isEmpty() ? QStringLiteral("the address could not be opened") : failure};
    m_session.reset();
    m_over = true;
}

void PageFetch::conclude()
{
    // The final address, status and Retry-After are all taken before the session is reset below;
    // both callers reach this only with a live session.
    m_finalAddress = m_session->finalAddress();
    m_sentToCheck = isPersonCheckAddress(m_finalAddress);
    // Sent to the check: whatever its page says, it holds no count.
    m_outcome = m_sentToCheck
                    ? FetchOutcome{QStringLiteral("Error"), m_session->status(), PersonCheckReason}
                    : FetchOutcome{m_scanner.outcome(), m_session->status(),
                                   reasonFor(m_scanner, *m_session)};
    m_retryAfter = m_session->retryAfter();
    // The rest of the page is not wanted: the transfer stops here.
    m_session.reset();
    m_over = true;
}

QString GetResultCount(const QString& address, HttpClient& client, DesktopServices& services,
                       FetchOutcome* outcome)
{
    // Converted with the local 8-bit encoding, the same one requestHeadersFor uses to read the
    // bytes back.
    const QByteArray bytes = address.toLocal8Bit();
    // With startNow false, finish() does all of the opening and the reading, pumping events as it
    // goes.
    PageFetch fetch(client, bytes, requestHeadersFor(bytes), false);
    FetchOutcome fetched = fetch.finish(services);
    if (outcome)
        *outcome = fetched;
    return fetched.result;
}
