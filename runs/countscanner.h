#pragma once

#include "runs/headingscanner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string_view>

// On a result page the total count follows this, in double quotes.
inline constexpr std::string_view CountMarker = "var searchResultTotal = ";
// The page's notice that the search matched more items than it will count.
inline constexpr std::string_view TooManyMarker = "Your search would return too many items";
// A value whose closing quote lies beyond the read that completed the marker is taken only when
// it is at most this long: a count cut by a read boundary is short, anything longer is not one.
inline constexpr qsizetype LongestCutValue = 64;

// Reads a result page read by read and finds the count in it: the classic page's count marker,
// or today's count heading (HeadingScanner). Where one read holds both, or the classic marker
// turns up in the read that completes the heading, the classic marker's count is the one.
//
// For the classic marker, each read is searched together with the last bytes of the read before
// it, so a marker cut by a read boundary is still found, and the notice of too many items counts
// in every read that the count marker or its value touches. A value whose closing quote lies
// beyond the read that completed the marker is taken from the next read(s) while it is at most
// LongestCutValue characters long. A line break ends a value: one that holds a CR or an LF is
// not a count.
class CountScanner {
public:
    enum class State {
        Searching,   // no count marker and no heading yet
        AwaitingEnd, // a marker or heading was found; its value goes on into the next read
        Done,        // the count was settled, with or without a count, or the check page found
    };

    // Takes the bytes of one read; an empty read is the end of the body.
    State feed(QByteArrayView read);

    State state() const { return m_state; }
    // Whether the page had the classic count marker or today's count heading.
    bool markerFound() const { return m_classic || m_heading.headingFound() || reading(); }
    // Whether a count was read: the classic value ended in its closing quote, or the heading
    // opened with a number.
    bool countFound() const
    {
        return m_classic ? m_quoteFound : (m_heading.countFound() && !m_heading.personCheck());
    }
    bool tooMany() const { return m_classic && m_tooMany; }
    // Whether the page gives its count as a lower bound ("6,200+ results").
    bool atLeast() const { return !m_classic && m_heading.atLeast(); }
    // Whether the page was the site's check that a person is searching.
    bool personCheck() const { return !m_classic && m_heading.personCheck(); }
    // Once countFound(): the classic value between the quotes as the page gives it, or the
    // heading's count as plain digits.
    const QByteArray& value() const { return m_classic ? m_count : m_heading.count(); }

    // The result text once the reading is over: the count text, "Error" or "+++". The classic
    // count's bytes are UTF-8 when they are valid UTF-8, else Windows-1252.
    QString outcome() const;

private:
    bool reading() const { return m_heading.state() == HeadingScanner::State::Reading; }
    // The classic marker's search in one read; its state.
    State searchClassic(QByteArrayView read);
    // Settles the value in m_pending; the end of the value among its first `inRead` bytes counts
    // wherever it is, any later one only within LongestCutValue characters.
    State takeValue(qsizetype inRead);

    State m_state = State::Searching;
    // Whether the classic marker was found: its count is the page's.
    bool m_classic = false;
    HeadingScanner m_heading;
    // The last bytes seen while searching, too few to hold a whole marker.
    QByteArray m_tail;
    // Bytes of the page taken so far while searching.
    qint64 m_consumed = 0;
    // Where the latest read that held the notice of too many items ended in the page; -1 for none.
    qint64 m_noticeReadEnd = -1;
    // From the character after the marker on, while its closing quote is still to come.
    QByteArray m_pending;
    QByteArray m_count;
    bool m_quoteFound = false;
    bool m_tooMany = false;
};
