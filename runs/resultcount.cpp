#include "runs/resultcount.h"

#include "platform/desktopservices.h"
#include "runs/countscanner.h"
#include "runs/fetchoutcome.h"
#include "runs/httpclient.h"

#include <algorithm>
#include <memory>

namespace {

// The standard reason phrases, so that a refusal by the server reads as one in the reason.
struct Phrase {
    int status;
    const char* text;
};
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

QString statusText(int status)
{
    QString text = QStringLiteral("HTTP %1").arg(status);
    const auto phrase = std::find_if(std::begin(ReasonPhrases), std::end(ReasonPhrases),
                                     [status](const Phrase& p) { return p.status == status; });
    if (phrase != std::end(ReasonPhrases))
        text += u' ' + QLatin1String(phrase->text);
    return text;
}

// Why a page that was read gave the result it did, without its status; empty for a count.
QString pageReason(const CountScanner& scanner, const HttpSession& session)
{
    if (scanner.quoteFound())
        return scanner.tooMany() ? QStringLiteral("too many items") : QString();
    const QString failure = session.failure();
    if (!failure.isEmpty())
        return failure;
    if (scanner.markerFound())
        return QStringLiteral("the count was not readable");
    return QStringLiteral("no count on the page");
}

// A block or an outage by the server shows first, whatever else went wrong with its page.
QString reasonFor(const CountScanner& scanner, const HttpSession& session)
{
    const QString reason = pageReason(scanner, session);
    if (const std::optional<int> status = session.status();
        !reason.isEmpty() && status && *status / 100 != 2)
        return statusText(*status) + QStringLiteral(", ") + reason;
    return reason;
}

FetchOutcome readResultCount(const QString& address, HttpClient& client, DesktopServices& services)
{
    services.PumpEvents();

    // The window does not respond while the address opens: no events until the response began.
    services.SetWaitPointer(true);
    std::unique_ptr<HttpSession> session = client.open(address.toLocal8Bit());
    services.SetWaitPointer(false);
    if (!session) {
        const QString failure = client.openFailure();
        return {QString(), std::nullopt,
                failure.isEmpty() ? QStringLiteral("the address could not be opened") : failure};
    }
    // A read that waits on a slow page keeps the window alive.
    session->setWhileWaiting([&services] {
        services.PumpEvents();
        return true;
    });

    // Fetches nest inside the events pumped here, so the buffer is kept off the stack.
    const auto buffer = std::make_unique_for_overwrite<char[]>(ReadSize);
    CountScanner scanner;
    for (;;) {
        const qsizetype n =
            std::clamp<qsizetype>(session->read(buffer.get(), ReadSize), 0, ReadSize);
        if (scanner.feed(QByteArrayView(buffer.get(), n)) != CountScanner::State::Searching)
            break;
        services.PumpEvents();
        if (n == 0)
            break;
    }
    if (scanner.markerFound()) {
        while (scanner.state() == CountScanner::State::AwaitingQuote) {
            const qsizetype n =
                std::clamp<qsizetype>(session->read(buffer.get(), ReadSize), 0, ReadSize);
            scanner.feed(QByteArrayView(buffer.get(), n));
        }
        services.PumpEvents();
        if (scanner.quoteFound())
            services.PumpEvents();
    }
    return {scanner.outcome(), session->status(), reasonFor(scanner, *session)};
}

} // namespace

QString GetResultCount(const QString& address, HttpClient& client, DesktopServices& services,
                       FetchOutcome* outcome)
{
    FetchOutcome fetched = readResultCount(address, client, services);
    if (outcome)
        *outcome = fetched;
    return fetched.result;
}
