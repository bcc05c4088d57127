#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The locale's short date, a blank and its long time without a time-zone name; the date alone
// when the time is exactly midnight.
QString localDateTimeText(const QDateTime& when, const QLocale& locale);
