#pragma once

#include <QLocale>
#include <QString>

// Counts in the program's texts, in the form English takes for each count.
namespace counttext {

// Whether English says the count in the singular: for one alone ("1 item", "0 items",
// "1.5 items", "-1 item").
bool takesSingular(double count);

// The phrase for the count: `one` when it takes the singular, `many` otherwise ("%1 run was",
// "%1 runs were"); its %1 is the count in the locale's digits, plain digits by default.
QString counted(double count, const QString& one, const QString& many,
                const QLocale& locale = QLocale::c());

} // namespace counttext
