// The address builder and Save's checks on any text in every box and any item of every list.
#include "editor/addressbuilder.h"
#include "editor/addressreader.h"
#include "editor/categorytable.h"
#include "fuzz/fuzzcheck.h"
#include "runs/outcome.h"

#include <cstdint>

namespace {

// Text that the address carries through unchanged: no separators, quotes, blanks or brackets.
bool plain(const QString& text)
{
    // Checks each UTF-16 unit, so a surrogate or any non-ASCII letter fails and only ASCII letters
    // and digits pass; an empty text passes because the loop never runs.
    for (QChar ch : text) {
        if (!(ch.isLetterOrNumber() && ch.unicode() < 0x80))
            return false;
    }
    return true;
}

// Picks an index from 0 to count - 1, so count must be at least one; for a list of 3 the index is
// 0, 1 or 2.
int item(FuzzedDataProvider& in, qsizetype count)
{
    return in.ConsumeIntegralInRange<int>(0, int(count) - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    SearchCriteria c;
    c.matchMode = item(in, matchModeCodes().size());
    c.searchDescriptions = in.ConsumeBool();
    c.category = item(in, categoryTable().size());
    // Country runs from 0 to kCountryGermany, the same range the address reader's results are held
    // to.
    c.country = item(in, kCountryGermany + 1);
    c.currency = item(in, currencyCodes().size());
    c.sortOrder = item(in, sortValues().size());
    c.listingKind = item(in, listingKindCodes().size());
    c.soundAlert = in.ConsumeBool();
    c.byDistance = in.ConsumeBool();
    c.name = fuzzText(in, 32);
    c.title = fuzzText(in, 64);
    c.excludedWords = fuzzText(in, 32);
    c.categoryNumber = fuzzText(in, 8);
    c.lowestPrice = fuzzText(in, 16);
    c.highestPrice = fuzzText(in, 16);
    c.distance = fuzzText(in, 16);
    c.postalCode = fuzzText(in, 16);

    // A text the check rejects ends the case after its message is seen to be non-empty; every rule
    // below holds only for criteria that pass.
    const std::optional<CriteriaProblem> problem = checkCriteria(c);
    if (problem) {
        FUZZ_CHECK(!problem->message.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!c.title.isEmpty());
    // Passing the check implies a title and a name to save the search under.
    FUZZ_CHECK(!searchNameOf(c).isEmpty());

    const QString address = buildSearchAddress(c);
    FUZZ_CHECK(address.startsWith(QLatin1String("http://search")));
    FUZZ_CHECK(address.contains(QLatin1String("/search/search.dll?MfcISAPICommand=GetResult&")));
    // The address must end with the fixed page-size parameter, followed by AlertMark exactly when
    // the sound alert is on, and asksForAlert must read that mark back.
    const QString end = QStringLiteral("&frpp=200") + (c.soundAlert ? QString(AlertMark) : "");
    FUZZ_CHECK(address.endsWith(end));
    FUZZ_CHECK(asksForAlert(address) == c.soundAlert);

    // Plain texts come back from the address as they went in.
    if (!(plain(c.title) && plain(c.excludedWords) && plain(c.categoryNumber) &&
          plain(c.lowestPrice) && plain(c.highestPrice) && plain(c.distance) &&
          plain(c.postalCode)))
        return 0;
    // The comparisons below fix which fields must survive a build and a parse under the same name.
    const SearchCriteria back = parseSearchAddress(c.name, address, c);
    // Any words means matchMode 1 without description search.
    const bool anyWords = !c.searchDescriptions && c.matchMode == 1;
    FUZZ_CHECK(back.title == c.title);
    FUZZ_CHECK(back.excludedWords == c.excludedWords);
    FUZZ_CHECK(back.matchMode == c.matchMode);
    FUZZ_CHECK(back.searchDescriptions == c.searchDescriptions);
    FUZZ_CHECK(back.country == c.country);
    FUZZ_CHECK(back.currency == c.currency);
    FUZZ_CHECK(back.sortOrder == c.sortOrder);
    FUZZ_CHECK(back.listingKind == c.listingKind);
    FUZZ_CHECK(back.lowestPrice == c.lowestPrice);
    FUZZ_CHECK(back.highestPrice == c.highestPrice);
    FUZZ_CHECK(back.soundAlert == c.soundAlert);
    // An empty category number comes back as the number in the chosen category's table row; a
    // non-empty one comes back as typed.
    FUZZ_CHECK(
        back.categoryNumber ==
        (c.categoryNumber.isEmpty() ? categoryTable()[c.category].number : c.categoryNumber));
    // The any-words template carries no distance.
    if (c.byDistance && !anyWords) {
        // Distance and postal code are compared only when searching by distance.
        FUZZ_CHECK(back.distance == c.distance);
        FUZZ_CHECK(back.postalCode == c.postalCode);
    }
    return 0;
}
