#pragma once

#include "history/seen.h"
#include "runs/outcome.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// When a search's run sounds its alert and what its notification says, under the setting
// [Misc] AlertOn; and what the tray icon says of the list.
namespace history {

// found: a search that asks for an alert sounds it whenever its run finds items (the rule of old).
// new: only while it has items new since the user looked.
enum class AlertOn { Found, New };

// Whether a run sounds the alert (and notifies): the stored address asks for one and the result's
// alert count is above zero, and under New the search is new.
bool soundsAlert(AlertOn rule, bool asksForAlert, std::int32_t alertCount,
                 const std::optional<NewSince>& fresh);

// Whether the minute's reminder sounds for a row: its icon says its alert has sounded, and under
// New it is still new (looking at it silences it).
bool remindsOfAlert(AlertOn rule, RowIcon icon, bool isNew);

// The body of a search's notification: "3 new since you looked, 15 in all" while it is new,
// else (a first count, or one not above the count seen, which only AlertOn=found notifies)
// "15 items found" with the result text as the page gave it.
QString noticeBody(const QString& result, const std::optional<NewSince>& fresh,
                   const QLocale& locale = QLocale());

// The tray icon's tooltip: "Tavrin: 3 searches with new items", then "next run in 4 minutes"
// while automatic runs count down (minutesLeft above zero).
QString trayToolTip(const QString& title, int newSearches, int minutesLeft);

} // namespace history
