#pragma once

#include <QString>

class DesktopServices;

// Where the search list and its run history live, decided once when the program starts and kept
// for the whole session: a folder that changes its mind later (a remount, a permission change)
// never sends a save somewhere else, where the next start wouldn't look.
struct ListPlace {
    QString listFile;
    QString historyFile;

    // search.txt beside the program when one is there, whatever the folder's permissions; else
    // search.txt in the folder of the user's data (DesktopServices::DataDirectory). The history
    // goes beside the list, or into the state folder (made here) when the list's folder refuses
    // new files.
    static ListPlace decide(DesktopServices& services);
};
