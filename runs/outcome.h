#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// The row icons, numbered as the images of the main window's image list.
enum class RowIcon { Plain = 1, Matches = 2, Alert = 3 };

// The value of a text that reads as a number under the locale's conventions (decimal and
// thousands separators, blanks around it); nothing for any other text.
std::optional<double> numericValue(const QString& text, const QLocale& locale = QLocale());

// The icon a row gets when the list is loaded: Matches when its result text is a number above
// zero, else Plain.
RowIcon iconOnLoad(const QString& resultText, const QLocale& locale = QLocale());
