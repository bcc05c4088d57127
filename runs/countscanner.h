#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string_view>

// On a result page the total count follows this, in double quotes.
inline constexpr std::string_view CountMarker = "var searchResultTotal = ";
// The page's notice that the search matched more items than it will count.
inline constexpr std::string_view TooManyMarker = "Your search would return too many items";

// Reads a result page read by read and finds the count in it. Each read is searched together
// with the last bytes of the read before it, so a marker cut by a read boundary is still found;
// a value whose closing quote lies beyond the read that completed the marker is taken from the
// next read(s), as long as it is at most ReadSize bytes long.
class CountScanner {
public:
    enum class State {
        Searching,     // no count marker yet
        AwaitingQuote, // the marker was found; its value goes on into the next read
        Done,          // the marker was found and its value settled, with or without a quote
    };

    // Takes the bytes of one read; an empty read is the end of the body.
    State feed(QByteArrayView read);

    State state() const { return m_state; }
    bool markerFound() const { return m_state != State::Searching; }
    bool quoteFound() const { return m_quoteFound; }
    bool tooMany() const { return m_tooMany; }

    // The result text once the reading is over: the count text, "Error" or "+++".
    QString outcome() const;

private:
    // Settles the value in m_pending; a quote among its first `unbounded` bytes counts wherever
    // it is, any later one only within ReadSize bytes of the value's start.
    State takeValue(qsizetype unbounded);

    State m_state = State::Searching;
    // The last bytes seen while searching, too few to hold a whole marker.
    QByteArray m_tail;
    // From the character after the marker on, while its closing quote is still to come.
    QByteArray m_pending;
    QByteArray m_count;
    bool m_quoteFound = false;
    bool m_tooMany = false;
};
