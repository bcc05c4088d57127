#pragma once

#include "app/rowcommands.h"

#include <QString>

class DesktopServices;
class frmMain;

// "Convert to today's site" and "Convert all to today's site" (the list's menu, shown while the
// list holds a classic search address): once RowCommands has rewritten the rows,
// the list is saved when any changed, and the user is told which searches now search today's
// site and which stayed as they were, with why.
void convertToToday(frmMain& window, DesktopServices& services,
                    const RowCommands::ConversionReport& report);

// What the user is told.
QString conversionMessage(const RowCommands::ConversionReport& report);
