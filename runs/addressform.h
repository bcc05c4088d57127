#pragma once

// The two forms a search address can have: today's site's search page
// (https://www.ebay.com/sch/i.html?_nkw=...) and the classic search service's
// (/search/search.dll?MfcISAPICommand=GetResult&query=...). A stored address keeps the form it has;
// the criteria window builds a new search in the form it is given.
enum class AddressForm { Today, Classic };
