#pragma once

#include "history/stopped.h"
#include "list/savedsearch.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class DesktopServices;
class HistoryStore;

// What the window tells of searches that have stopped working: a desktop notification when one
// just has (one per search address, each replacing its previous one), and the tray tooltip's line
// naming those of the list. The setting Notify turns the notifications off, as it does the
// alerts'.
class StoppedNotices {
public:
    // opened runs when the user picks a notification.
    StoppedNotices(DesktopServices& services, HistoryStore& history,
                   std::function<void()> opened = {});

    void post(const SavedSearch& search, const history::Stopped& stopped);
    // "Lamps has stopped working" for the rows whose address has; empty for none.
    QString trayLine(const QList<SavedSearch>& rows);

private:
    DesktopServices& m_services;
    HistoryStore& m_history;
    std::function<void()> m_opened;
    QHash<QString, QString> m_tags;
};
