// GetUrlValue and the address reader on any address.
#include "editor/addressbuilder.h"
#include "editor/addressreader.h"
#include "editor/categorytable.h"
#include "fuzz/fuzzcheck.h"
#include "runs/outcome.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString key = fuzzText(in, 24);
    const QString name = fuzzText(in, 24);
    const QString address = fuzzText(in, 1024);

    // The value is a piece of the address after the key, holding no "&".
    const QString value = GetUrlValue(address, key);
    FUZZ_CHECK(!value.contains(u'&'));
    if (!value.isEmpty()) {
        const qsizetype at = address.indexOf(key);
        FUZZ_CHECK(at >= 0);
        // One whole character after the key is skipped: two units for a surrogate pair.
        const qsizetype after = at + key.size();
        const bool pair = after + 1 < address.size() && address.at(after).isHighSurrogate() &&
                          address.at(after + 1).isLowSurrogate();
        const qsizetype start = after + (pair ? 2 : 1);
        FUZZ_CHECK(address.indexOf(value, start) == start);
    }
    if (!address.contains(key))
        FUZZ_CHECK(value.isEmpty());

    // Every list index read back is one of its list's items, so the criteria can be built again.
    const SearchCriteria c = parseSearchAddress(name, address);
    FUZZ_CHECK(c.name == name);
    FUZZ_CHECK(c.matchMode >= 0 && c.matchMode < matchModeCodes().size());
    FUZZ_CHECK(c.category >= 0 && c.category < categoryTable().size());
    FUZZ_CHECK(c.country >= 0 && c.country <= kCountryGermany);
    FUZZ_CHECK(c.currency >= 0 && c.currency < currencyCodes().size());
    FUZZ_CHECK(c.sortOrder >= 0 && c.sortOrder < sortValues().size());
    FUZZ_CHECK(c.listingKind >= 0 && c.listingKind < listingKindCodes().size());
    FUZZ_CHECK(c.soundAlert == address.endsWith(AlertMark));
    if (!checkCriteria(c))
        FUZZ_CHECK(buildSearchAddress(c).startsWith(QLatin1String("http://")));
    return 0;
}
