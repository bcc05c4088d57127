#pragma once

#include "editor/searchcriteria.h"

#include <QString>

// The value of key (written with its leading "&", without "=") in a search address: from the
// second character (code point) after the key's first occurrence up to the next "&"; empty when the
// key is absent. Case matters, and the first occurrence counts wherever it stands.
QString GetUrlValue(const QString& address, const QString& key);

// The criteria a stored search reads back as, starting from those the editor holds (its freshly
// loaded values). Values are taken as they stand: nothing is unescaped or trimmed.
SearchCriteria parseSearchAddress(const QString& name, const QString& address,
                                  SearchCriteria criteria = SearchCriteria());
