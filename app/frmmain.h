#pragma once

#include "app/alertnotices.h"
#include "app/listplace.h"
#include "list/savedsearch.h"
#include "list/searchlistfile.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <memory>

class ButtonEx;
class DesktopPresence;
class DesktopServices;
class HistoryStore;
class HistoryViews;
class HistoryWindow;
class StoppedNotices;
class HttpClient;
class LinkLabel;
struct FetchOutcome;
class QLabel;
class QTimer;
class QTreeView;
class RowCommands;
class RunDisplay;
class SearchListModel;
class SettingsWindow;
struct SettingsValues;
class Watcher;

// The main window: the list of saved searches, the command buttons, the countdown of the
// automatic runs and the two links.
class frmMain : public QWidget {
    Q_OBJECT

public:
    // The list and its history where ListPlace::decide finds them at this moment.
    frmMain(DesktopServices& services, HttpClient& client, QWidget* parent = nullptr);
    frmMain(DesktopServices& services, HttpClient& client, ListPlace place,
            QWidget* parent = nullptr);
    ~frmMain() override;

    // The editor's hand-back: the name is empty when the user cancelled.
    QString SearchName;
    QString SearchURL;

    void loadAll();
    void saveAll();

    // Automatic runs: the interval in minutes (0 = off) and the minutes until the next run.
    int AutoRunMinutes = 0;
    int MinutesLeft = 0;
    // Above zero while Execute All works through the rows; a second Execute All does not start
    // within it.
    int RunningAll = 0;
    // Runs of a row under way, each started inside the events that the one before pumps; a
    // command that would start one more than MaxFetchDepth does nothing, so that clicks piling up
    // during a slow fetch can't exhaust the stack.
    int FetchDepth = 0;
    static constexpr int MaxFetchDepth = 16;

    // Fetches a prepared search address and reads the result text out of the page.
    QString GetResultCount(const QString& address);
    // The same, handing back the run's whole outcome for the history.
    QString GetResultCount(const QString& address, FetchOutcome* outcome);

    // The searches' run history (ListPlace).
    HistoryStore& history() const { return *m_history; }
    // The open History window of a search address, or none.
    HistoryWindow* historyWindow(const QString& address) const;

    SearchListModel* model() const { return m_model; }
    // Undo of Delete, Pause, Stop, and what each has to act on now.
    RowCommands& rowCommands() const { return *m_rowCommands; }
    QTreeView* list() const { return ListView1; }
    // Where the list is read from and saved to, for the whole session.
    QString listFilePath() const { return m_place.listFile; }

    // The tray, close to tray, start at login, the start hidden and a second start's request.
    DesktopPresence& presence() const { return *m_presence; }
    // The open Settings window, or none.
    SettingsWindow* settingsWindow() const;

    // Whether the search address has more items than when the user last looked; read from the
    // history once and kept until a run or a look changes it.
    bool isNew(const QString& address) const;
    // The tray tooltip's line naming the searches that have stopped working; empty for none.
    QString stoppedLine();

    // Sets the automatic-run interval as an answer to Auto does: stored, and the countdown starts
    // again at the full interval. A negative value changes nothing.
    void setAutoRunInterval(int minutes);
    // The settings as the Settings window shows them, and what a change of them does.
    SettingsValues currentSettings();
    void applySettings(const SettingsValues& before, const SettingsValues& after);

    // Closes the window as Exit does, with nobody there to answer: the list is written, a run
    // under way ends, an open editor or message closes as by its close box. When the list can't
    // be written nothing is shown and the window closes all the same.
    void endUnattended();

signals:
    // The window has closed for good, its list written (or given up on): the program ends.
    void closed();

public slots:
    void AddSearch();
    // A search address on the clipboard as a new search (app/pastecommand.h).
    void PasteSearch();
    // The selected search's classic address, or every one, in today's form (app/convertcommand.h).
    void ConvertSelected();
    void ConvertAll();
    void EditSearch();
    void OpenSearchPage();
    void ExecuteAll();
    void ExecuteSelected();
    void AutoCommand();
    void Timer1Tick();
    void DeleteSelected();
    // The selected search's History window, opened or raised.
    void ShowHistory();
    // The selected search's seen count becomes its latest count, as when its results are opened.
    void MarkSeen();
    void MarkAllSeen();
    // The selected search is left out of Execute All and the automatic runs, or taken in again.
    void PauseSelected();
    void ResumeSelected();
    // Ends the Execute All under way after the row being run.
    void StopAll();
    // Puts back the latest search deleted.
    void UndoDelete();
    // The Settings window, opened or raised.
    void ShowSettings();
    // Saves the list and ends, even where the close box only hides the window in the tray.
    void Exit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls, their commands and keys, and the links' colours (frmmaincontrols.cpp).
    void buildControls();
    void setLinkColours(const QColor& promo, const QColor& help);
    // The Help link's page, in the browser.
    void openHelpPage();

    // The window has closed for good: nothing runs or shows any more.
    bool isClosed() const;
    // Writes the list file: the empty text, or the reason it failed.
    QString writeList();
    void startAutoRuns();
    void showCountdown();
    // Whether an Execute All started now would run.
    bool runAllCanStart() const;
    // The selected row, or an invalid index when the list has no rows or none is selected.
    QPersistentModelIndex selectedRow() const;
    void updateTray();

    DesktopServices& m_services;
    const ListPlace m_place;
    SearchListModel* m_model = nullptr;
    LinkLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    LinkLabel* Label3 = nullptr;
    QLabel* lCountdown = nullptr;
    QTreeView* ListView1 = nullptr;
    ButtonEx* bAdd = nullptr;
    ButtonEx* ButtonEx2 = nullptr;
    ButtonEx* ButtonEx3 = nullptr;
    ButtonEx* ButtonEx4 = nullptr;
    ButtonEx* ButtonEx5 = nullptr;
    ButtonEx* ButtonEx6 = nullptr;
    ButtonEx* bAuto = nullptr;
    QTimer* Timer1 = nullptr;
    std::unique_ptr<HistoryStore> m_history;
    // Runs the searches over the store; its fetches end early once the window has closed.
    std::unique_ptr<Watcher> m_watcher;
    std::unique_ptr<HistoryViews> m_views;
    std::unique_ptr<RunDisplay> m_display;
    std::unique_ptr<StoppedNotices> m_stopped;
    // Destroyed before the watcher it uses.
    std::unique_ptr<RowCommands> m_rowCommands;
    // What loadAll found of the list file that saveAll needs: its encoding, and whether it was
    // unreadable and must be set aside.
    searchlistfile::FileState m_listFile;
    // A close in progress, waiting for the user's answer after a failed save; the minute ticks
    // that fall meanwhile are skipped.
    bool m_closing = false;
    bool m_unattended = false;
    // Exit's close, which the close box's hiding in the tray doesn't take.
    bool m_exiting = false;
    QPointer<SettingsWindow> m_settingsWindow;
    AlertNotices m_notices;
    // Last of all: its icon goes before anything it reads.
    std::unique_ptr<DesktopPresence> m_presence;
};
