/*
 * Settles the session's list and history files once: the list beside the program only when one is
 * already there, else in the data folder.
 */
#include "app/listplace.h"

#include "platform/desktopservices.h"
#include "platform/locations.h"

#include <QDir>
#include <QFileInfo>

ListPlace ListPlace::decide(DesktopServices& services)
{
    const QString programDir = services.Identity().directory;
    // An unknown program folder has no list: the data folder's rules apply.
    const QString folder = !programDir.isEmpty() && locations::hasListFile(programDir)
                               ? programDir
                               : services.DataDirectory();
    ListPlace place;
    place.listFile = folder + QStringLiteral("/search.txt");
    place.historyFile = locations::historyFile(place.listFile);
    // When the history lands in another folder, that folder is made here so that its first write
    // finds it.
    if (QFileInfo(place.historyFile).absolutePath() != QFileInfo(place.listFile).absolutePath())
        QDir().mkpath(QFileInfo(place.historyFile).absolutePath());
    return place;
}
