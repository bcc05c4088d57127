// A list file of any bytes loads, and what it loads is written back with every line's bytes as
// they were; changed lines are written so that they read back as the same text.
#include "fuzz/fuzzcheck.h"
#include "list/searchlistfile.h"

#include <cstdint>

namespace {

// The lines of the bytes as the list file splits them: at CR LF, CR or LF.
QList<QByteArrayView> linesOf(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        lines.append(bytes.sliced(start, end - start));
        start =
            end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using searchlistfile::Encoding;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Encoding read = Encoding::Utf8;
    QList<SavedSearch> rows = searchlistfile::parse(bytes, &read);
    const QByteArray written = searchlistfile::serialize(rows, read);
    // Four lines a row, each ending in CR LF.
    FUZZ_CHECK(written.count("\r\n") == 4 * rows.size());
    // Every line keeps its bytes; empty ones complete a last group cut short.
    const QList<QByteArrayView> before = linesOf(bytes);
    const QList<QByteArrayView> after = linesOf(written);
    FUZZ_CHECK(after.size() >= before.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        FUZZ_CHECK(i < before.size() ? after[i] == before[i] : after[i].isEmpty());
    // What it wrote reads back as the same rows, in the same main encoding, and is written
    // again byte for byte.
    Encoding again = Encoding::Utf8;
    const QList<SavedSearch> reread = searchlistfile::parse(written, &again);
    FUZZ_CHECK(reread == rows);
    FUZZ_CHECK(again == read);
    FUZZ_CHECK(searchlistfile::serialize(reread, again) == written);
    // Changed lines, in either main encoding, keep their text; line breaks that reach a field
    // still leave four lines a row.
    if (!rows.isEmpty()) {
        rows.first().name += QStringLiteral("\r\n\r");
        rows.last().address.prepend(u'\n');
        rows.last().result.append(QStringLiteral("\u00e9\u20ac"));
        QList<SavedSearch> expected = rows;
        expected.first().name.replace(u'\r', u' ').replace(u'\n', u' ');
        expected.last().address.replace(u'\n', u' ');
        for (const Encoding mostly : {Encoding::Utf8, Encoding::Windows1252}) {
            const QByteArray changed = searchlistfile::serialize(rows, mostly);
            FUZZ_CHECK(changed.count("\r\n") == 4 * rows.size());
            const QList<SavedSearch> back = searchlistfile::parse(changed);
            FUZZ_CHECK(back.size() == expected.size());
            for (qsizetype i = 0; i < back.size(); ++i) {
                FUZZ_CHECK(back[i].name == expected[i].name);
                FUZZ_CHECK(back[i].lastRun == expected[i].lastRun);
                FUZZ_CHECK(back[i].result == expected[i].result);
                FUZZ_CHECK(back[i].address == expected[i].address);
            }
        }
    }
    return 0;
}
