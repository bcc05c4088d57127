#include "runs/resultcount.h"

#include "platform/desktopservices.h"
#include "runs/countscanner.h"
#include "runs/fetchoutcome.h"
#include "runs/httpclient.h"

#include <algorithm>
#include <memory>

namespace {

QString readResultCount(const QString& address, HttpClient& client, DesktopServices& services)
{
    services.PumpEvents();

    // The window does not respond while the address opens: no events until the response began.
    services.SetWaitPointer(true);
    std::unique_ptr<HttpSession> session = client.open(address.toLocal8Bit());
    services.SetWaitPointer(false);
    if (!session)
        return QString();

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
    if (!scanner.markerFound())
        return QStringLiteral("Error");

    while (scanner.state() == CountScanner::State::AwaitingQuote) {
        const qsizetype n =
            std::clamp<qsizetype>(session->read(buffer.get(), ReadSize), 0, ReadSize);
        scanner.feed(QByteArrayView(buffer.get(), n));
    }
    services.PumpEvents();
    if (!scanner.quoteFound())
        return scanner.outcome();

    const QString outcome = scanner.outcome();
    services.PumpEvents();
    return outcome;
}

} // namespace

QString GetResultCount(const QString& address, HttpClient& client, DesktopServices& services,
                       FetchOutcome* outcome)
{
    const QString result = readResultCount(address, client, services);
    if (outcome)
        *outcome = FetchOutcome{result, std::nullopt, QString()};
    return result;
}
