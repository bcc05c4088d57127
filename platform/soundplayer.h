#pragma once

#include <QString>
#include <chrono>
#include <optional>

// Synchronous sound playback through the desktop's sound service.
namespace soundplayer {

// How long the sound of a WAV file lasts, from its header; nothing when the file is not a WAV
// file that can be read.
std::optional<std::chrono::milliseconds> wavDuration(const QString& path);

// Plays the file and returns when it has finished, or after its length plus a second at the
// latest. False when the file could not be played at all.
bool playFile(const QString& path);

// Plays a sound of the desktop's sound theme (for instance "bell") and waits for its end.
bool playThemeSound(const char* eventId);

} // namespace soundplayer
