#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// The row icons, numbered as the images of the main window's image list.
enum class RowIcon { Plain = 1, Matches = 2, Alert = 3 };

// The value of a text that reads as a number under the locale's conventions (decimal and
// thousands separators, blanks around it); nothing for any other text.
std::optional<double> numericValue(const QString& text, const QLocale& locale = QLocale());

// The icon a row gets when the list is loaded: Matches when its result text is a number above
// zero, else Plain.
RowIcon iconOnLoad(const QString& resultText, const QLocale& locale = QLocale());

// One blank at the very end of a stored search address: the search asks for a sound alert when
// it finds items.
inline constexpr char16_t AlertMark = u' ';

// Whether a stored search address (not the prepared one, which has lost the mark) asks for an
// alert.
bool asksForAlert(const QString& storedAddress);

// The icon a row gets from a run, before any alert: Matches when its result text is numeric and
// its whole part is at least 1, else Plain.
RowIcon iconAfterRun(const QString& resultText, const QLocale& locale = QLocale());

// The result text rounded half to even when numeric, else 0. A value beyond the 32-bit range
// saturates, so a huge count still counts as items found.
std::int32_t alertCount(const QString& resultText, const QLocale& locale = QLocale());
