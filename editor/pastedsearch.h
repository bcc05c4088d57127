#pragma once

#include <QString>
#include <optional>

// A search copied from a browser's address bar (or from a list of the classic program).
struct PastedSearch {
    QString address; // as pasted, without the blanks around it
    QString name;    // from its words; empty when it has none
};

// The marketplace search address in text from the clipboard: today's form on any of the
// marketplace's sites, or a classic search address. Nothing for any other text.
std::optional<PastedSearch> pastedSearch(const QString& text);

// Whether an address is a classic search service's address (/search/search.dll on one of the
// marketplace's search hosts), which the classic reader reads.
bool isClassicAddress(const QString& address);

// The name a pasted search gets: the words it searches for, blanks collapsed.
QString searchNameFromAddress(const QString& address);
