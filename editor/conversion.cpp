/*
 * Rewrites one stored classic address into today's form, by reading it back into criteria and
 * building today's address from them.
 */
#include "editor/conversion.h"

#include "editor/addressbuilder.h"
#include "editor/addressreader.h"
#include "editor/pastedsearch.h"
#include "editor/todaysform.h"

Conversion convertToToday(const QString& name, const QString& address)
{
    // Today's form is tested first, so such an address reports alreadyToday rather than failing
    // the classic test.
    if (TodaysAddress::parse(address))
        return {QString(), QStringLiteral("it already searches today's site"), true};
    if (!isClassicAddress(address))
        return {QString(), QStringLiteral("its address is not one of the classic search service")};
    const SearchCriteria criteria = parseSearchAddress(name, address);
    // What Save would refuse in the criteria window, a conversion refuses too.
    if (const std::optional<CriteriaProblem> problem = checkCriteria(criteria))
        return {QString(), QStringLiteral("its criteria can't be read: ") + problem->message};
    return {buildTodaysAddress(criteria), QString()};
}
