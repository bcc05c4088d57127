#pragma once

#include "editor/searchcriteria.h"

#include <QLocale>
#include <QString>
#include <optional>

// The boxes that Save's checks can find at fault.
enum class CriteriaField { Title, Distance, PostalCode };

struct CriteriaProblem {
    QString message;
    CriteriaField field;
};

// The first entry that keeps the criteria from being saved, in the order the user is told about
// them; nothing when they can be saved.
std::optional<CriteriaProblem> checkCriteria(const SearchCriteria& criteria,
                                             const QLocale& locale = QLocale());

// The name the search is saved under: the name box, else the title words as typed.
QString searchNameOf(const SearchCriteria& criteria);

// The search address, with the alert mark when a sound alert is asked for. User text goes in
// exactly as typed.
QString buildSearchAddress(const SearchCriteria& criteria);
