// A list file of any bytes loads, and what it loads is written and read back unchanged, in the
// encoding it was read in.
#include "fuzz/fuzzcheck.h"
#include "list/searchlistfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using searchlistfile::Encoding;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Encoding read = searchlistfile::encodingOf(bytes);
    QList<SavedSearch> rows = searchlistfile::parse(bytes, read);
    Encoding encoding = read;
    const QByteArray written = searchlistfile::serialize(rows, encoding);
    // Lines keep their bytes, so they keep what made the file valid UTF-8 or not.
    FUZZ_CHECK(encoding == read);
    FUZZ_CHECK(searchlistfile::encodingOf(written) == read);
    FUZZ_CHECK(searchlistfile::parse(written) == rows);
    // Four lines a row, each ending in CR LF.
    FUZZ_CHECK(written.count("\r\n") == 4 * rows.size());
    // What it wrote comes back byte for byte.
    FUZZ_CHECK(searchlistfile::serialize(searchlistfile::parse(written), encoding) == written);
    // Line breaks that reach a field still leave four lines a row.
    if (!rows.isEmpty()) {
        rows.first().name += QStringLiteral("\r\n\r");
        rows.last().address.prepend(u'\n');
        encoding = read;
        FUZZ_CHECK(searchlistfile::serialize(rows, encoding).count("\r\n") == 4 * rows.size());
    }
    return 0;
}
