#pragma once

#include <QString>

// Start at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<desktop id>.desktop, that
// starts the program by its absolute path with --minimized, so that a copy kept anywhere (not
// only an installed one) starts.
namespace autostart {

// ~/.config/autostart/... when XDG_CONFIG_HOME is unset, empty or not an absolute path.
QString entryPath();

// The entry for the program at programPath, an absolute path.
QString entryText(const QString& programPath);

// The program path quoted and escaped for the entry's Exec key.
QString execArgument(const QString& programPath);

// Whether the entry is there.
bool isOn();

// Writes the entry, replacing one there; the empty text, or why it failed. Only an absolute path
// is written: the desktop would look anything else up in its own search path.
QString turnOn(const QString& programPath);

// turnOn() for the running program's own file; where that can't be named, nothing is written and
// the reason says why.
QString turnOnForThisProgram();

// Removes the entry (none there is fine); the empty text, or why it failed.
QString turnOff();

} // namespace autostart
