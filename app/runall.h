#pragma once

#include <cstdio>

class DesktopServices;
class HttpClient;

// One run of every search without a window (tavrin --run-all), under a QCoreApplication: no
// display, no widgets, no session bus. It holds the list as the window would (singleinstance), runs
// the searches through the very watcher that Execute All uses (the same result texts, last-run
// texts, history rows and seen counts, fetching ahead), writes the list as Execute All followed by
// Exit would, and prints what each search came to: one line each, or one JSON array, then a line
// naming the searches run that have stopped working (history/stopped.h). No sound and no
// notification: nobody's window is there to explain them.
namespace runall {

enum class Output { Lines, Json };

// The exit statuses besides the command line's usage error (2).
inline constexpr int EverySearchRan = 0;
// A search's result was "Error" or empty; the others ran, and the list was saved. A search already
// told to have stopped working before this run fails it no more.
inline constexpr int SomeSearchFailed = 1;
// The list could not be saved (sysexits' EX_IOERR); the searches ran, their history is kept.
inline constexpr int ListNotSaved = 74;
// The list was saved, but runs could not be written to the history, which another program held
// to the end (EX_IOERR too).
inline constexpr int RunsNotRecorded = 74;
// Another Tavrin holds the list (sysexits' EX_TEMPFAIL): nothing was run or written; try later.
inline constexpr int ListHeld = 75;

// Runs every search of the list that ListPlace::decide finds; the lines or the array go to out,
// messages to err. Returns the exit status. Where no lock can be made (no state folder, a file
// system without locks), the run goes on as a window would, and says so. SIGTERM, SIGINT or
// SIGHUP (unless ignored from the start) end the run politely: the fetch under way ends, the
// searches run so far are written to the list and the history, and then the signal ends the
// program as it would have, so that a shell or a service manager sees it.
int run(DesktopServices& services, HttpClient& client, Output output, std::FILE* out,
        std::FILE* err);

} // namespace runall
