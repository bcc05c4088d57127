#pragma once

#include "app/alertnotices.h"
#include "app/listplace.h"
#include "list/savedsearch.h"
#include "list/searchlistfile.h"
#include "runs/hostpauses.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <vector>

class ButtonEx;
class DesktopServices;
class FetchAhead;
class HistoryStore;
class HistoryWindow;
class HttpClient;
class LinkLabel;
struct FetchOutcome;
class QLabel;
class QTimer;
class QTreeView;
class SearchListModel;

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
    QTreeView* list() const { return ListView1; }
    // Where the list is read from and saved to, for the whole session.
    QString listFilePath() const { return m_place.listFile; }

    // Closes the window as Exit does, with nobody there to answer: the list is written, a run
    // under way ends, an open editor or message closes as by its close box. When the list can't
    // be written nothing is shown and the window closes all the same.
    void endUnattended();

public slots:
    void AddSearch();
    void EditSearch();
    void OpenSearchPage();
    void ExecuteAll();
    void ExecuteSelected();
    void AutoCommand();
    void Timer1Tick();
    void DeleteSelected();
    // The selected search's History window, opened or raised.
    void ShowHistory();
    // Brings the window to the user wherever it is: minimised, hidden or behind other windows.
    void showYourself();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Writes the list file: the empty text, or the reason it failed.
    QString writeList();
    void startAutoRuns();
    void setLinkColours(const QColor& promo, const QColor& help);
    void showCountdown();
    // Whether an Execute All started now would run.
    bool runAllCanStart() const;
    // The selected row, or an invalid index when the list has no rows or none is selected.
    QPersistentModelIndex selectedRow() const;
    // The list's context menu: the row commands and History, for the selected row.
    void showListMenu(const QPoint& globalPos);
    bool listMenuEvent(QObject* watched, QEvent* event);
    // The Help link's page, in the browser.
    void openHelpPage();
    void noteRun(const QString& address, const QString& name, const FetchOutcome& outcome);
    // Stops the fetches ahead of rows that went, or whose address changed, in the rows given.
    void dropStalePlans(int first, int last);
    // Paints the rows written since the last paint and pumps events; within a run of all
    // searches, at most once a display frame.
    void showRows(const QRect& row, bool paced);

    DesktopServices& m_services;
    const ListPlace m_place;
    // Fetches go through this, which ends them early once the window has closed.
    std::unique_ptr<HttpClient> m_client;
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
    bool m_closed = false;
    std::unique_ptr<HistoryStore> m_history;
    QHash<QString, QPointer<HistoryWindow>> m_historyWindows;
    // What loadAll found of the list file that saveAll needs: its encoding, and whether it was
    // unreadable and must be set aside.
    searchlistfile::FileState m_listFile;
    // A close in progress, waiting for the user's answer after a failed save; the minute ticks
    // that fall meanwhile are skipped.
    bool m_closing = false;
    bool m_unattended = false;
    AlertNotices m_notices{m_services, this};
    // Sites that asked to be left alone for a while, for the rest of the session.
    HostPauses m_pauses;
    // While Execute All runs: its fetches ahead, the rows they were planned for, and the row
    // whose turn it is.
    FetchAhead* m_ahead = nullptr;
    struct Planned {
        QPersistentModelIndex row;
        quint64 id;
        QByteArray address;
    };
    std::vector<Planned> m_planned;
    QPersistentModelIndex m_turn;
    QRegion m_unpainted;
    QElapsedTimer m_sincePaint;
};
