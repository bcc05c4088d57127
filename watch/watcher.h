#pragma once

#include "history/seen.h"
#include "history/stopped.h"
#include "list/savedsearch.h"
#include "runs/fetchoutcome.h"
#include "runs/hostpauses.h"
#include "watch/closingclient.h"

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DesktopServices;
class HistoryStore;
class HttpClient;
class Pass;
class SearchListModel;

// What a row's run came to.
struct RowRun {
    // The row as the run wrote it; its icon is Alert when its alert is due.
    SavedSearch row;
    FetchOutcome fetched;
    // The run was the row's turn within a run of all searches.
    bool atTurn = false;
    // Its alert is due: the caller sounds it and notifies (alertDue said so first).
    bool alert = false;
    // What is new of it, read only for a run whose alert may be due.
    std::optional<history::NewSince> fresh;
    // Whether its search had stopped working before the run (and the user was told), and
    // whether it has after it.
    std::optional<history::Stopped> stoppedBefore;
    std::optional<history::Stopped> stopped;
};

// Running the searches of a list, with no window: a row by itself, or every row in turn with the
// pages of the rows to come fetched ahead. Each run fetches under the pauses that sites asked for,
// writes its row as list/afterrun says, notes the run in the history, keeps what is new since the
// user looked, and decides whether its alert is due; how an alert sounds or shows is the caller's.
// A run pumps events while it waits, so anything may happen meanwhile: rows deleted or changed
// (a deleted row takes no outcome; a changed one drops its fetch ahead), other runs started
// within it, the owner closed. At the end of each pass (a row run by itself, every row in turn)
// the client writes down what it keeps from one session to the next. The main window and
// `tavrin --run-all` both run searches here.
class Watcher : public QObject {
    Q_OBJECT

public:
    Watcher(DesktopServices& services, HttpClient& client, HistoryStore& history,
            SearchListModel& model, QObject* parent = nullptr);
    ~Watcher() override;

    // Fetches a prepared search address as a run by itself does, and gives the whole outcome.
    FetchOutcome fetch(const QString& address);

    // Runs the row: at its turn within a run of all searches with what its fetch ahead gave, else
    // with a fetch made now. A row run by itself during a run of all searches drops its fetch
    // ahead, and is fetched again at its turn. None when the row went during the fetch, or the
    // watcher closed, or at a turn whose row shows the outcome of a run started later.
    std::optional<RowRun> runRow(const QPersistentModelIndex& row);

    // Every row of the list in turn, first to last, rows added or deleted meanwhile included: turn
    // is called with each row as its turn comes, and runs it with runRow (or leaves it); a paused
    // row is passed over, neither fetched nor run, and told to passedOver instead. The runs reach
    // the history in one transaction. Ends after the last row, or between two rows once stopped or
    // closed. One at a time: a second one within it does nothing.
    using Turn = std::function<void(const QPersistentModelIndex& row)>;
    void runAll(const Turn& turn, const Turn& passedOver = {});
    bool isRunningAll() const { return m_pass != nullptr; }
    // The run of all searches under way ends after the row being run.
    void stop();
    // For good: the fetches under way end at once, no row takes an outcome, no run goes on.
    void close();
    bool isClosed() const { return m_closed; }

    // Whether the search address has more items than when the user last looked; read from the
    // history once and kept until a run or a look changes it.
    bool isNew(const QString& address) const;
    // The address's seen count becomes its latest count; false when nothing changed.
    bool markSeen(const QString& address);
    // Whether the search address is paused: runs of all searches (and so the automatic runs and
    // --run-all) pass its rows over, while a run of the row by itself still runs it. Read from the
    // history once and kept; the session keeps a pause or resume that the history could not.
    bool isPaused(const QString& address) const;
    // Pauses or resumes the address, every row that has it; false when it already was so.
    bool setPaused(const QString& address, bool paused);
    // A row's address was rewritten for the same search: its history, seen count and pause go
    // with it to the new address (HistoryStore::moveAddress), and its rows show them.
    void moveHistory(const QString& from, const QString& to);

    // The minute's reminders: sound runs once for each row whose alert has sounded, that is not
    // paused and that, under AlertOn=new, is still new. None once closed.
    void remindAlerts(const std::function<void()>& sound);

    HostPauses& pauses() { return m_pauses; }

signals:
    // A run of the address is in the history.
    void runNoted(const QString& address);
    // Whether the address is new may have changed; its rows' bold names have been told.
    void newChanged(const QString& address);
    // The row's alert is due after its run, which wrote search: sound it and notify now. The row
    // takes the Alert icon after this returns.
    void alertDue(const QPersistentModelIndex& row, const SavedSearch& search,
                  const std::optional<history::NewSince>& fresh);
    // The row's search has just stopped working, by its run which wrote search: tell the user.
    // It is told again only after it has worked.
    void stoppedWorking(const QPersistentModelIndex& row, const SavedSearch& search,
                        const history::Stopped& stopped);

private:
    // Notes the run in the history; gives whether its search had stopped working before it, and
    // whether it has after it.
    std::pair<std::optional<history::Stopped>, std::optional<history::Stopped>>
    noteRun(const QString& address, const QString& name, const FetchOutcome& outcome);
    // Whether the run just noted sounds its alert; fresh gets what is new of it.
    bool alertsAfterRun(const QString& stored, const QString& result,
                        std::optional<history::NewSince>& fresh);
    void forgetNew(const QString& address);
    // When the run whose outcome the row shows started; 0 for none run during this pass.
    quint64 shownStart(const QPersistentModelIndex& row) const;
    void setShownStart(const QPersistentModelIndex& row, quint64 started);

    DesktopServices& m_services;
    HistoryStore& m_history;
    SearchListModel& m_model;
    bool m_closed = false;
    bool m_stopping = false;
    ClosingClient m_client;
    // Sites that asked to be left alone for a while, for as long as the watcher lives; their
    // checks for people outlast it, in the client's holds file.
    HostPauses m_pauses;
    // While a run of all searches goes on: its fetches ahead, and the row whose turn it is.
    Pass* m_pass = nullptr;
    QPersistentModelIndex m_turn;
    mutable QHash<QString, bool> m_new;
    mutable QHash<QString, bool> m_paused;
    // Runs started so far, in order: what tells an older outcome from a newer one.
    quint64 m_runsStarted = 0;
    std::vector<std::pair<QPersistentModelIndex, quint64>> m_shownStarts;
};
