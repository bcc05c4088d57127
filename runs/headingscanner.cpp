#include "runs/headingscanner.h"

#include <algorithm>

namespace {

constexpr qsizetype TailSize =
    HeadingLookBack + qsizetype(std::max(HeadingMarker.size(), PersonCheckTitle.size()));
// The most of the heading worth holding: its tag and its text.
constexpr qsizetype HeadingHeld = HeadingTagLength + 1 + HeadingTextLength;
// The longest number a count can be, digits only.
constexpr qsizetype LongestCount = 15;

qsizetype find(QByteArrayView bytes, std::string_view what, qsizetype from = 0)
{
    return bytes.indexOf(QByteArrayView(what.data(), qsizetype(what.size())), from);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithNoCase(QByteArrayView bytes, qsizetype at, std::string_view what)
{
    if (at < 0 || bytes.size() - at < qsizetype(what.size()))
        return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
        if (lower(bytes[at + qsizetype(i)]) != what[i])
            return false;
    }
    return true;
}

// Whether the marker at `at` stands inside the opening tag of a heading (<h1 ... to <h6 ...),
// looking back no further than the scanner keeps.
bool inHeadingTag(QByteArrayView window, qsizetype at)
{
    const qsizetype from = std::max<qsizetype>(0, at - HeadingLookBack);
    const QByteArrayView before = window.sliced(from, at - from);
    const qsizetype open = before.lastIndexOf('<');
    if (open < 0 || before.sliced(open).contains('>'))
        return false;
    const QByteArrayView tag = before.sliced(open);
    return tag.size() >= 4 && lower(tag[1]) == 'h' && tag[2] >= '1' && tag[2] <= '6' &&
           isBlank(tag[3]);
}

// The length of the group separator at `at` (",", ".", "'", a blank, a no-break or narrow
// no-break space as UTF-8, Windows-1252 or an entity), 0 for none.
qsizetype separatorAt(QByteArrayView text, qsizetype at)
{
    const char c = text[at];
    if (c == ',' || c == '.' || c == '\'' || c == ' ' || c == '\xA0')
        return 1;
    for (std::string_view sep :
         {std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF"),
          std::string_view("\xE2\x80\x89"), std::string_view("\xE2\x80\x99"),
          std::string_view("&nbsp;"), std::string_view("&#160;"), std::string_view("&#xa0;"),
          std::string_view("&#8239;"), std::string_view("&#x202f;")}) {
        if (startsWithNoCase(text, at, sep))
            return qsizetype(sep.size());
    }
    return 0;
}

// Past the tags and blanks from `at` on; the size of the text when nothing else follows.
qsizetype skipTagsAndBlanks(QByteArrayView text, qsizetype at)
{
    while (at < text.size()) {
        if (text[at] == '<') {
            const qsizetype end = text.indexOf('>', at);
            if (end < 0)
                return text.size();
            at = end + 1;
        } else if (isBlank(text[at])) {
            ++at;
        } else if (startsWithNoCase(text, at, "&nbsp;")) {
            at += 6;
        } else {
            break;
        }
    }
    return at;
}

} // namespace

HeadingScanner::State HeadingScanner::feed(QByteArrayView read)
{
    switch (m_state) {
    case State::Done:
        break;
    case State::Searching:
        if (!read.isEmpty())
            search(QByteArray(m_tail).append(read));
        break;
    case State::Reading: {
        const qsizetype taken = std::min(read.size(), HeadingHeld - m_heading.size());
        m_heading.append(read.first(taken));
        const QByteArray held = m_heading;
        if (settle(read.isEmpty()) == Heading::NotOne) {
            // Not a heading after all: the search goes on from its marker's end.
            m_tail.clear();
            if (!read.isEmpty())
                search(QByteArray(held).append(read.sliced(taken)));
        }
        break;
    }
    }
    return m_state;
}

void HeadingScanner::search(QByteArray window)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype check = find(window, PersonCheckTitle, from);
        qsizetype marker = find(window, HeadingMarker, from);
        while (marker >= 0 && (check < 0 || marker < check) && !inHeadingTag(window, marker))
            marker = find(window, HeadingMarker, marker + 1);
        if (check >= 0 && (marker < 0 || check < marker)) {
            m_personCheck = true;
            m_state = State::Done;
            m_tail.clear();
            return;
        }
        if (marker < 0)
            break;
        const qsizetype after = marker + qsizetype(HeadingMarker.size());
        m_heading = window.sliced(after, std::min(window.size() - after, HeadingHeld));
        m_state = State::Reading;
        if (settle(false) != Heading::NotOne) {
            m_tail.clear();
            return;
        }
        // Not a heading after all: the search goes on from its marker's end, with nothing before
        // it to look back to, however the page was cut into reads.
        window = window.sliced(after);
        from = 0;
    }
    m_tail = window.last(std::min(window.size(), TailSize));
}

HeadingScanner::Heading HeadingScanner::settle(bool endOfBody)
{
    const QByteArrayView held(m_heading);
    // The rest of the opening tag; a "<" before its end means the marker was in no tag.
    const QByteArrayView tag = held.first(std::min(held.size(), HeadingTagLength));
    const qsizetype close = tag.indexOf('>');
    const qsizetype open = tag.indexOf('<');
    if ((open >= 0 && (close < 0 || open < close)) ||
        (close < 0 && (tag.size() >= HeadingTagLength || endOfBody))) {
        m_heading.clear();
        m_state = endOfBody ? State::Done : State::Searching;
        return Heading::NotOne;
    }
    if (close < 0)
        return Heading::Waiting;

    const QByteArrayView rest = held.sliced(close + 1);
    const QByteArrayView text = rest.first(std::min(rest.size(), HeadingTextLength));
    qsizetype end = -1;
    for (qsizetype at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1)) {
        if (startsWithNoCase(text, at, "</h") && at + 3 < text.size() && text[at + 3] >= '1' &&
            text[at + 3] <= '6') {
            end = at;
            break;
        }
    }
    if (end < 0 && text.size() < HeadingTextLength && !endOfBody)
        return Heading::Waiting;
    readText(end < 0 ? text : text.first(end));
    m_heading.clear();
    m_headingFound = true;
    m_state = State::Done;
    return Heading::Read;
}

void HeadingScanner::readText(QByteArrayView text)
{
    // The count opens the heading's text: anything else first, and the heading holds no count.
    qsizetype at = skipTagsAndBlanks(text, 0);
    if (at >= text.size() || !isDigit(text[at]))
        return;
    QByteArray digits;
    for (;;) {
        while (at < text.size() && isDigit(text[at]))
            digits.append(text[at++]);
        if (at >= text.size())
            break;
        const qsizetype sep = separatorAt(text, at);
        if (sep == 0 || at + sep >= text.size() || !isDigit(text[at + sep]))
            break;
        at += sep;
    }
    if (digits.size() > LongestCount)
        return;
    // Leading zeros say nothing: "0" stays "0".
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == '0')
        ++zeros;
    m_count = digits.sliced(zeros);
    at = skipTagsAndBlanks(text, at);
    m_atLeast = at < text.size() && text[at] == '+';
}
