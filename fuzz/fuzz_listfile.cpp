// A list file of any bytes loads, and what it loads is written and read back unchanged.
#include "app/searchlistfile.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<SavedSearch> rows = searchlistfile::parse(bytes);
    const QByteArray written = searchlistfile::serialize(rows);
    FUZZ_CHECK(searchlistfile::parse(written) == rows);
    // Four lines a row, each ending in CR LF.
    FUZZ_CHECK(written.count("\r\n") == 4 * rows.size());
    return 0;
}
