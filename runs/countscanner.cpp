#include "runs/countscanner.h"

#include "runs/httpclient.h"

#include <algorithm>

namespace {
// Enough to hold any marker but one character, so a marker cut by a boundary is whole again.
constexpr qsizetype TailSize = qsizetype(std::max(CountMarker.size(), TooManyMarker.size())) - 1;

std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), std::size_t(bytes.size())};
}
} // namespace

CountScanner::State CountScanner::feed(QByteArrayView read)
{
    switch (m_state) {
    case State::Done:
        return m_state;
    case State::AwaitingQuote:
        if (read.isEmpty()) {
            m_state = State::Done;
            return m_state;
        }
        m_pending.append(read);
        return takeValue(0);
    case State::Searching:
        break;
    }

    // Look where the tail and the read meet first: a marker found there starts in the tail and
    // comes before any marker inside the read.
    qsizetype at = -1;
    if (!m_tail.isEmpty()) {
        const QByteArray seam =
            QByteArray(m_tail).append(read.first(std::min<qsizetype>(read.size(), TailSize)));
        const auto found = view(seam).find(CountMarker);
        if (found != std::string_view::npos)
            at = qsizetype(found);
    }
    if (at < 0) {
        const auto found = view(read).find(CountMarker);
        if (found == std::string_view::npos) {
            if (read.size() >= TailSize) {
                m_tail = read.last(TailSize).toByteArray();
            } else {
                m_tail.append(read);
                m_tail = m_tail.last(std::min(m_tail.size(), TailSize));
            }
            return m_state;
        }
        at = m_tail.size() + qsizetype(found);
    }

    const QByteArray window = QByteArray(m_tail).append(read);
    m_tail.clear();
    m_tooMany = view(window).find(TooManyMarker) != std::string_view::npos;
    m_pending = window.sliced(at + qsizetype(CountMarker.size()));
    m_state = State::AwaitingQuote;
    // The read that completed the marker may hold the closing quote anywhere after it.
    return takeValue(m_pending.size());
}

CountScanner::State CountScanner::takeValue(qsizetype unbounded)
{
    // The first character after the marker is skipped whatever it is: the opening quote.
    if (m_pending.size() >= 2) {
        const auto quote = view(m_pending).find('"', 1);
        if (quote != std::string_view::npos &&
            (qsizetype(quote) < unbounded || qsizetype(quote) - 1 <= ReadSize)) {
            m_count = m_pending.sliced(1, qsizetype(quote) - 1);
            m_quoteFound = true;
            m_pending.clear();
            m_state = State::Done;
            return m_state;
        }
    }
    // Beyond the read that held the marker, a value may run on for one read's length at most.
    if (m_pending.size() - 1 > ReadSize) {
        m_pending.clear();
        m_state = State::Done;
    }
    return m_state;
}

QString CountScanner::outcome() const
{
    if (!m_quoteFound)
        return QStringLiteral("Error");
    if (m_tooMany)
        return QStringLiteral("+++");
    return QString::fromLocal8Bit(m_count);
}
