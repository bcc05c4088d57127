#include "runs/countscanner.h"

#include "platform/codepage.h"

#include <algorithm>

namespace {
// Enough to hold any marker but one character, so a marker cut by a boundary is whole again.
constexpr qsizetype TailSize = qsizetype(std::max(CountMarker.size(), TooManyMarker.size())) - 1;

std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), std::size_t(bytes.size())};
}

bool holds(QByteArrayView bytes, std::string_view marker)
{
    return view(bytes).find(marker) != std::string_view::npos;
}

// Where the bytes before a read and the read meet: enough of each to hold a marker across them.
QByteArray seam(QByteArrayView before, QByteArrayView read)
{
    if (before.isEmpty())
        return {};
    return before.last(std::min(before.size(), TailSize))
        .toByteArray()
        .append(read.first(std::min(read.size(), TailSize)));
}
} // namespace

CountScanner::State CountScanner::feed(QByteArrayView read)
{
    if (m_state == State::Done)
        return m_state;
    if (!m_classic) {
        // Every read until the heading is settled may still bring the classic marker.
        if (searchClassic(read) != State::Searching) {
            m_classic = true;
            return m_state;
        }
        switch (m_heading.feed(read)) {
        case HeadingScanner::State::Searching:
            m_state = State::Searching;
            break;
        case HeadingScanner::State::Reading:
            m_state = State::AwaitingEnd;
            break;
        case HeadingScanner::State::Done:
            m_state = State::Done;
            break;
        }
        return m_state;
    }
    // The classic marker was found: its value goes on.
    if (read.isEmpty()) {
        m_state = State::Done;
        return m_state;
    }
    // A read that goes on with the value is one that the value touches: its notice counts, also
    // one that begins in the bytes before it.
    if (holds(seam(m_pending, read), TooManyMarker) || holds(read, TooManyMarker))
        m_tooMany = true;
    m_pending.append(read);
    return takeValue(0);
}

CountScanner::State CountScanner::searchClassic(QByteArrayView read)
{
    // Where the tail and the read meet: a marker found there starts in the tail and comes before
    // any marker inside the read. A notice found there ends in this read, so it is this read's.
    const QByteArray joined = seam(m_tail, read);
    const bool notice = holds(joined, TooManyMarker) || holds(read, TooManyMarker);

    qsizetype at = -1;
    const auto inSeam = view(joined).find(CountMarker);
    if (inSeam != std::string_view::npos) {
        at = qsizetype(inSeam);
    } else if (const auto inRead = view(read).find(CountMarker); inRead != std::string_view::npos) {
        at = m_tail.size() + qsizetype(inRead);
    }
    if (at < 0) {
        m_consumed += read.size();
        if (notice)
            m_noticeReadEnd = m_consumed;
        if (read.size() >= TailSize) {
            m_tail = read.last(TailSize).toByteArray();
        } else {
            m_tail.append(read);
            m_tail = m_tail.last(std::min(m_tail.size(), TailSize));
        }
        return State::Searching;
    }

    // A marker that began in an earlier read touches that read too, and its notice counts.
    const qint64 markerStart = m_consumed - m_tail.size() + at;
    m_tooMany = notice || m_noticeReadEnd > markerStart;
    const QByteArray window = QByteArray(m_tail).append(read);
    m_tail.clear();
    m_pending = window.sliced(at + qsizetype(CountMarker.size()));
    m_state = State::AwaitingEnd;
    // The read that completed the marker may hold the closing quote anywhere after it.
    return takeValue(m_pending.size());
}

CountScanner::State CountScanner::takeValue(qsizetype inRead)
{
    // The first character after the marker is skipped whatever it is: the opening quote.
    const auto end =
        m_pending.size() >= 2 ? view(m_pending).find_first_of("\"\r\n", 1) : std::string_view::npos;
    if (end != std::string_view::npos) {
        const qsizetype length = qsizetype(end) - 1;
        // A line break, or a quote too far into the reads after the marker's, leaves no count.
        if (m_pending.at(qsizetype(end)) == '"' &&
            (qsizetype(end) < inRead || length <= LongestCutValue)) {
            m_count = m_pending.sliced(1, length);
            m_quoteFound = true;
        }
        m_pending.clear();
        m_state = State::Done;
        return m_state;
    }
    if (m_pending.size() - 1 > LongestCutValue) {
        m_pending.clear();
        m_state = State::Done;
    }
    return m_state;
}

QString CountScanner::outcome() const
{
    if (!m_classic)
        return countFound() ? QString::fromLatin1(m_heading.count()) : QStringLiteral("Error");
    if (!m_quoteFound)
        return QStringLiteral("Error");
    if (m_tooMany)
        return QStringLiteral("+++");
    // Bytes that aren't UTF-8 are the page's 8-bit code page, one character each.
    return codepage::decodeUtf8OrWindows1252(m_count);
}
