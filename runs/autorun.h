#pragma once

#include <QLocale>
#include <QString>

// The rules of the automatic runs: the answer to the Auto prompt, the countdown label and what
// each minute's tick does next. The stored interval is read as watch/settings.h says.
namespace autorun {

// The countdown label: " minutes until next run..." after the number while one or more minutes
// are left, else the empty text.
QString countdownText(int minutesLeft);

// The interval an answer to the Auto prompt asks for: the number rounded half to even, or the
// current interval when the answer is empty, not a number or out of range. May be negative,
// which the caller takes as "change nothing".
int intervalFromAnswer(const QString& answer, int current, const QLocale& locale = QLocale());

// What a tick does after sounding the alerts: count one minute down, and either show the new
// count or, when it has run out, start a run with the full interval counting again.
enum class TickStep { ShowCountdown, Run };
TickStep countDown(int& minutesLeft, int autoRunMinutes);

inline const QString kExecutingText = QStringLiteral("Executing auto run...");

} // namespace autorun
