#pragma once

#include "list/savedsearch.h"

#include <QPersistentModelIndex>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QTreeView;
class SearchListModel;
class Watcher;

// The main window's list commands beyond its buttons: Delete that can be undone, pausing a
// search, stopping a run of all searches, and whether each (and Mark as seen) has anything to act
// on now, which the list's menu shows by enabling its items.
class RowCommands {
public:
    // Shows the paused searches in the model while it lives.
    RowCommands(QTreeView* list, SearchListModel& model, Watcher& watcher);
    ~RowCommands();
    RowCommands(const RowCommands&) = delete;
    RowCommands& operator=(const RowCommands&) = delete;

    // Removes the selected row at once; every row deleted in the session can be put back.
    void deleteSelected();
    // Puts back the latest deleted row not yet put back, with its results, at the place it had
    // (the list's end when the list is shorter now), and selects it.
    void undoDelete();
    bool canUndo() const { return !m_deleted.empty(); }

    // The selected search's address is left out of runs of all searches, or taken in again.
    void pauseSelected();
    void resumeSelected();
    // Pauses the selected search, or resumes it when it is paused.
    void togglePaused();
    bool canPause() const;
    bool canResume() const;

    // The run of all searches under way ends after the row being run.
    void stop();
    bool canStop() const;

    // What a conversion to today's site did: the names of the searches converted, and of those
    // kept as they were with why ("Lamps: its address is not ...").
    struct ConversionReport {
        QStringList converted;
        QStringList kept;
    };
    // Rewrites the classic address of the selected search (or of every search) into today's form,
    // keeping the name, the results and the alert mark; its history, seen count and pause follow
    // it. Searches already of today's form are left alone.
    ConversionReport convertSelected();
    ConversionReport convertAll();
    // Whether the selected search, or any, has a classic search address.
    bool canConvert() const;
    bool canConvertAll() const;

    // The selected search has new items to mark as seen; any search has.
    bool canMarkSeen() const;
    bool canMarkAllSeen() const;

private:
    // The selected row, or an invalid index when none is.
    QPersistentModelIndex selectedRow() const;
    void convert(int row, ConversionReport& report);
    // Whether the selected row is paused; none when no row is selected.
    std::optional<bool> selectedPaused() const;

    QTreeView* m_list;
    SearchListModel& m_model;
    Watcher& m_watcher;
    // Each deleted row with the place it had, the latest last.
    std::vector<std::pair<int, SavedSearch>> m_deleted;
};
