// The count scanner on a page cut into reads of random sizes: whatever the cut, one count a page,
// and a count cut by a boundary counts as long as it is short; today's heading reads the same
// whatever the cut.
#include "fuzz/fuzzcheck.h"
#include "platform/codepage.h"
#include "runs/countscanner.h"
#include "runs/httpclient.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Scan {
    QString outcome;
    bool countFound;
    QByteArray value;
    bool atLeast;
    bool personCheck;
};

// Reads the page as the fetch does: reads up to the marker, then on while the value is open; an
// empty read ends the body.
Scan scan(const QByteArray& page, const QList<qsizetype>& sizes)
{
    CountScanner scanner;
    qsizetype at = 0;
    qsizetype next = 0;
    auto read = [&] {
        // The chosen sizes over and over; whole reads when none was chosen.
        const qsizetype wanted = sizes.isEmpty() ? ReadSize : sizes[next++ % sizes.size()];
        const qsizetype n = std::min(page.size() - at, wanted);
        const QByteArrayView bytes(page.constData() + at, n);
        at += n;
        return bytes;
    };
    for (;;) {
        const QByteArrayView bytes = read();
        if (scanner.feed(bytes) != CountScanner::State::Searching || bytes.isEmpty())
            break;
    }
    while (scanner.state() == CountScanner::State::AwaitingEnd)
        scanner.feed(read());
    return {scanner.outcome(), scanner.countFound(), scanner.value(), scanner.atLeast(),
            scanner.personCheck()};
}

// The bytes that a count text stands for, read the way its value's bytes were.
QByteArray bytesOf(const QString& text, const QByteArray& value)
{
    if (codepage::isUtf8(value))
        return text.toUtf8();
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(codepage::toWindows1252(c.unicode())));
    return bytes;
}

} // namespace

// Input: the page, then the cut. The cut is read from the input's end: its last byte says how
// many reads of chosen size there are, two bytes each before it, taken in turn over and over. In
// the page, byte 1 stands for the count marker, byte 2 for the notice of too many items, byte 3
// followed by k for k * 96 filler bytes, byte 4 for the opening of today's count heading, byte 5
// for the end of its count and of the heading, and byte 6 for the check page's title, so that
// markers and read-sized runs turn up from small inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);

    QList<qsizetype> sizes;
    for (int reads = in.ConsumeIntegral<std::uint8_t>() % 64; reads > 0; --reads) {
        // Mostly short reads, sometimes up to a whole one.
        const auto v = in.ConsumeIntegral<std::uint16_t>();
        sizes.append(v & 1 ? 1 + (v >> 1) % 64 : 1 + (v >> 1) % ReadSize);
    }

    const std::vector<std::uint8_t> spec = in.ConsumeRemainingBytes<std::uint8_t>();
    QByteArray page;
    // Eight reads' worth is page enough, and keeps reads of a byte each quick.
    for (std::size_t i = 0; i < spec.size() && page.size() < 8 * ReadSize; ++i) {
        switch (spec[i]) {
        case 1:
            page.append(CountMarker.data(), qsizetype(CountMarker.size()));
            break;
        case 2:
            page.append(TooManyMarker.data(), qsizetype(TooManyMarker.size()));
            break;
        case 3:
            if (++i < spec.size())
                page.append(qsizetype(spec[i]) * 96, 'x');
            break;
        case 4:
            page.append("<h1 class=\"srp-controls__count-heading\"><span class=\"BOLD\">");
            break;
        case 5:
            page.append("</span> results</h1>");
            break;
        case 6:
            page.append(PersonCheckTitle.data(), qsizetype(PersonCheckTitle.size()));
            break;
        default:
            page.append(char(spec[i]));
        }
    }

    const auto holds = [&page](std::string_view marker) {
        return page.contains(QByteArrayView(marker.data(), qsizetype(marker.size())));
    };
    const bool classic = holds(CountMarker);
    const bool today = holds(HeadingMarker) || holds(PersonCheckTitle);

    const Scan cut = scan(page, sizes);
    const Scan whole = scan(page, {});
    for (const Scan& s : {cut, whole}) {
        // A count from the heading is plain digits, and only a count says "at least".
        if (s.countFound && !classic)
            FUZZ_CHECK(!s.value.isEmpty() &&
                       std::all_of(s.value.begin(), s.value.end(),
                                   [](char c) { return c >= '0' && c <= '9'; }) &&
                       s.outcome == QLatin1String(s.value));
        FUZZ_CHECK(s.countFound || !s.atLeast);
        if (s.personCheck)
            FUZZ_CHECK(!s.countFound && s.outcome == QLatin1String("Error"));
    }
    // Today's heading and the check page read the same whatever the cut.
    if (!classic) {
        FUZZ_CHECK(cut.outcome == whole.outcome && cut.atLeast == whole.atLeast &&
                   cut.personCheck == whole.personCheck);
        return 0;
    }
    // Where the heading and the classic marker meet, which one a read reaches first depends on
    // the cut; the classic marker's rules below hold for pages without the heading.
    if (today)
        return 0;
    // A value longer than a cut value may be is taken only when its quote is in the marker's
    // read, which depends on the cut; any shorter one is taken whatever the cut.
    const auto isShortCount = [](const Scan& s) {
        return s.countFound && s.value.size() <= LongestCutValue;
    };
    if (isShortCount(cut) || isShortCount(whole))
        FUZZ_CHECK(cut.countFound == whole.countFound);
    if (cut.countFound && whole.countFound)
        FUZZ_CHECK(cut.value == whole.value);
    for (const Scan& s : {cut, whole}) {
        // A line break ends a value short of a count.
        FUZZ_CHECK(!s.value.contains('\r') && !s.value.contains('\n'));
        if (!s.countFound)
            FUZZ_CHECK(s.outcome == QLatin1String("Error"));
        // A count text keeps every byte of its value: UTF-8 as such, other bytes one Windows-1252
        // character each, never a replacement character.
        if (s.countFound && s.outcome != QLatin1String("+++"))
            FUZZ_CHECK(bytesOf(s.outcome, s.value) == s.value);
    }
    // The notice of too many items counts only within the reads that the count marker or its
    // value touches, so only where neither cut saw it must the texts agree.
    if (cut.countFound == whole.countFound && cut.outcome != QLatin1String("+++") &&
        whole.outcome != QLatin1String("+++"))
        FUZZ_CHECK(cut.outcome == whole.outcome);
    return 0;
}
