// The count scanner on a page cut into reads of random sizes: whatever the cut, one count a page,
// and a count cut by a boundary counts as long as it is short.
#include "fuzz/fuzzcheck.h"
#include "platform/codepage.h"
#include "runs/countscanner.h"
#include "runs/httpclient.h"

#include <cstdint>
#include <vector>

namespace {

struct Scan {
    QString outcome;
    bool quoteFound;
    QByteArray value;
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
    while (scanner.state() == CountScanner::State::AwaitingQuote)
        scanner.feed(read());
    return {scanner.outcome(), scanner.quoteFound(), scanner.value()};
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
// the page, byte 1 stands for the count marker, byte 2 for the notice of too many items and byte
// 3 followed by k for k * 96 filler bytes, so that markers and read-sized runs turn up from small
// inputs.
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
        default:
            page.append(char(spec[i]));
        }
    }

    const Scan cut = scan(page, sizes);
    const Scan whole = scan(page, {});
    // A value longer than a cut value may be is taken only when its quote is in the marker's
    // read, which depends on the cut; any shorter one is taken whatever the cut.
    const auto isShortCount = [](const Scan& s) {
        return s.quoteFound && s.value.size() <= LongestCutValue;
    };
    if (isShortCount(cut) || isShortCount(whole))
        FUZZ_CHECK(cut.quoteFound == whole.quoteFound);
    if (cut.quoteFound && whole.quoteFound)
        FUZZ_CHECK(cut.value == whole.value);
    for (const Scan& s : {cut, whole}) {
        // A line break ends a value short of a count.
        FUZZ_CHECK(!s.value.contains('\r') && !s.value.contains('\n'));
        if (!s.quoteFound)
            FUZZ_CHECK(s.outcome == QLatin1String("Error"));
        // A count text keeps every byte of its value: UTF-8 as such, other bytes one Windows-1252
        // character each, never a replacement character.
        if (s.quoteFound && s.outcome != QLatin1String("+++"))
            FUZZ_CHECK(bytesOf(s.outcome, s.value) == s.value);
    }
    // The notice of too many items counts only within the reads that the count marker or its
    // value touches, so only where neither cut saw it must the texts agree.
    if (cut.quoteFound == whole.quoteFound && cut.outcome != QLatin1String("+++") &&
        whole.outcome != QLatin1String("+++"))
        FUZZ_CHECK(cut.outcome == whole.outcome);
    return 0;
}
