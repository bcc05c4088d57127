#pragma once

#include "app/alertnotices.h"
#include "app/savedsearch.h"

#include <QPersistentModelIndex>
#include <QWidget>
#include <memory>

class ButtonEx;
class DesktopServices;
class HttpClient;
class QLabel;
class QTimer;
class QTreeView;
class SearchListModel;

// The main window: the list of saved searches, the command buttons, the countdown of the
// automatic runs and the two links.
class frmMain : public QWidget {
    Q_OBJECT

public:
    frmMain(DesktopServices& services, HttpClient& client, QWidget* parent = nullptr);
    ~frmMain() override;

    // The editor's hand-back: the name is empty when the user cancelled.
    QString SearchName;
    QString SearchURL;

    void loadAll();
    void saveAll();

    // Automatic runs: the interval in minutes (0 = off) and the minutes until the next run.
    int AutoRunMinutes = 0;
    int MinutesLeft = 0;
    // Above zero while Execute All works through the rows (a count, since runs may nest).
    int RunningAll = 0;

    // Fetches a prepared search address and reads the result text out of the page.
    QString GetResultCount(const QString& address);

    SearchListModel* model() const { return m_model; }
    QTreeView* list() const { return ListView1; }
    QString listFilePath() const;

public slots:
    void AddSearch();
    void EditSearch();
    void OpenSearchPage();
    void ExecuteAll();
    void ExecuteSelected();
    void AutoCommand();
    void Timer1Tick();
    void DeleteSelected();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void startAutoRuns();
    void setLinkColours(const QColor& promo, const QColor& help);
    void showCountdown();
    // The selected row, or an invalid index when the list has no rows or none is selected.
    QPersistentModelIndex selectedRow() const;

    DesktopServices& m_services;
    // Fetches go through this, which ends them early once the window has closed.
    std::unique_ptr<HttpClient> m_client;
    SearchListModel* m_model = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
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
    AlertNotices m_notices{m_services, this};
};
