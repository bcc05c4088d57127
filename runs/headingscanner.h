#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <string_view>

// Today's result pages state the count in a heading above the results:
//   <h1 class="srp-controls__count-heading"><span class="BOLD">1,234</span> results for ...</h1>
// with the site's own group separators ("1.234 Ergebnisse") and a "+" after a count it gives as a
// lower bound ("6,200+ results").
inline constexpr std::string_view HeadingMarker = "srp-controls__count-heading";
// The page the site answers with when it wants to check that a person is searching.
inline constexpr std::string_view PersonCheckTitle = "<title>Pardon Our Interruption";

// How far the scanner looks around the heading's marker: back to the "<" of the tag it stands in,
// on to the end of that tag, and on through the heading's text to its end tag. What lies beyond
// is not the heading's, so the bytes held stay few whatever the page.
inline constexpr qsizetype HeadingLookBack = 256;
inline constexpr qsizetype HeadingTagLength = 512;
inline constexpr qsizetype HeadingTextLength = 1024;

// Reads today's result page read by read: finds the count heading, also when a read boundary cuts
// it anywhere, and takes the number that opens its text as plain digits; or finds the title of
// the site's check page. A marker that stands outside a heading's opening tag (in a style sheet,
// a script, a text) is passed over, and no number is taken from outside the heading.
class HeadingScanner {
public:
    enum class State {
        Searching, // no heading yet
        Reading,   // in the heading; its end is in a later read
        Done,      // the heading was read, or the check page found
    };

    // Takes the bytes of one read; an empty read is the end of the body.
    State feed(QByteArrayView read);

    State state() const { return m_state; }
    bool headingFound() const { return m_headingFound; }
    // Whether the heading opened with a number: the count.
    bool countFound() const { return !m_count.isEmpty(); }
    // The count as ASCII digits, group separators taken out.
    const QByteArray& count() const { return m_count; }
    // Whether a "+" follows the number: the page says there are at least that many.
    bool atLeast() const { return m_atLeast; }
    bool personCheck() const { return m_personCheck; }

private:
    enum class Heading { Waiting, NotOne, Read };

    void search(QByteArray window);
    // Reads the heading from the bytes held after its marker once enough of it is there.
    Heading settle(bool endOfBody);
    void readText(QByteArrayView text);

    State m_state = State::Searching;
    // The last bytes seen while searching: enough to complete a marker cut by a boundary and to
    // look back from it to the start of its tag.
    QByteArray m_tail;
    // While reading: the bytes after the marker, as many as the heading may take.
    QByteArray m_heading;
    QByteArray m_count;
    bool m_headingFound = false;
    bool m_atLeast = false;
    bool m_personCheck = false;
};
