#pragma once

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

// Reads a result page read by read and finds the count in it. Each read is searched together
// with the last bytes of the read before it, so a marker cut by a read boundary is still found,
// and the notice of too many items counts in every read that the count marker or its value
// touches. A value whose closing quote lies beyond the read that completed the marker is taken
// from the next read(s) while it is at most LongestCutValue characters long. A line break ends a
// value: one that holds a CR or an LF is not a count.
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
    // Whether the value after the marker ended in its closing quote, making it a count.
    bool quoteFound() const { return m_quoteFound; }
    bool tooMany() const { return m_tooMany; }
    // The value between the quotes once quoteFound(), as the page gives it.
    const QByteArray& value() const { return m_count; }

    // The result text once the reading is over: the count text, "Error" or "+++". The count's
    // bytes are UTF-8 when they are valid UTF-8, else Windows-1252.
    QString outcome() const;

private:
    // Settles the value in m_pending; the end of the value among its first `inRead` bytes counts
    // wherever it is, any later one only within LongestCutValue characters.
    State takeValue(qsizetype inRead);

    State m_state = State::Searching;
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
