#include "app/frmmain.h"

#include "app/autostart.h"
#include "app/convertcommand.h"
#include "app/desktoppresence.h"
#include "app/historyviews.h"
#include "app/mgetrandomlabel.h"
#include "app/mweblink.h"
#include "app/pastecommand.h"
#include "app/rowcommands.h"
#include "app/rundisplay.h"
#include "app/settingswindow.h"
#include "app/stoppednotices.h"
#include "app/windowaccessible.h"
#include "editor/ebay.h"
#include "editor/linklabel.h"
#include "history/historystore.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "runs/autorun.h"
#include "watch/settings.h"
#include "watch/watcher.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QTreeView>

frmMain::frmMain(DesktopServices& services, HttpClient& client, QWidget* parent)
    : frmMain(services, client, ListPlace::decide(services), parent)
{}

frmMain::frmMain(DesktopServices& services, HttpClient& client, ListPlace place, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services), m_place(std::move(place)),
      m_notices(m_services, this, [this](const QString& address) { m_views->markSeen(address); })
{
    setObjectName(QStringLiteral("frmMain"));
    windowaccessible::install();
    buildControls();
    m_history = std::make_unique<HistoryStore>(m_place.historyFile);
    // A history of an earlier version gets its chart's sums in the background.
    m_history->prepareChart();
    m_watcher = std::make_unique<Watcher>(m_services, client, *m_history, *m_model);
    m_rowCommands = std::make_unique<RowCommands>(ListView1, *m_model, *m_watcher);
    // The tray counts every row; a run of all searches updates it once, at its end.
    connect(m_watcher.get(), &Watcher::newChanged, this, [this] {
        if (RunningAll == 0)
            updateTray();
    });
    connect(m_watcher.get(), &Watcher::alertDue, this,
            [this](const QPersistentModelIndex& row, const SavedSearch& search,
                   const std::optional<history::NewSince>& fresh) {
                m_notices.post(row, search, fresh);
                m_services.PlaySound(QStringLiteral("SOUND.WAV"));
            });
    m_views = std::make_unique<HistoryViews>(*m_history, *m_watcher, *m_model, *this);
    m_display = std::make_unique<RunDisplay>(m_services, *ListView1);
    m_stopped = std::make_unique<StoppedNotices>(m_services, *m_history,
                                                 [window = QPointer<frmMain>(this)] {
                                                     if (window)
                                                         window->presence().showYourself();
                                                 });
    connect(m_watcher.get(), &Watcher::stoppedWorking, this,
            [this](const QPersistentModelIndex&, const SavedSearch& search,
                   const history::Stopped& stopped) { m_stopped->post(search, stopped); });

    startAutoRuns();
    // The columns take their widths from the list's width: a half and two quarters.
    const int listWidth = ListView1->width();
    ListView1->setModel(m_model);
    ListView1->header()->resizeSection(SearchListModel::NameColumn, listWidth / 2);
    ListView1->header()->resizeSection(SearchListModel::LastSearchColumn, listWidth / 4);
    ListView1->header()->resizeSection(SearchListModel::ResultColumn, listWidth / 4);
    loadAll();
    GetRandomLabel(Label1);
    Label1->adjustSize();
    const AppIdentity id = m_services.Identity();
    setWindowTitle(windowTitle() + QStringLiteral(" v %1.%2").arg(id.major).arg(id.revision));
    m_presence = std::make_unique<DesktopPresence>(m_services, *this);
}

frmMain::~frmMain()
{
    m_views.reset();
    delete m_settingsWindow.data();
}

void frmMain::loadAll()
{
    if (auto rows = searchlistfile::load(listFilePath(), m_listFile))
        m_model->appendRows(std::move(*rows));
}

QString frmMain::writeList()
{
    const QString path = listFilePath();
    // The user's data folder of an installed program comes with the first save.
    QDir().mkpath(QFileInfo(path).path());
    return searchlistfile::save(path, m_model->rows(), m_listFile);
}

void frmMain::saveAll()
{
    const QString error = writeList();
    if (!error.isEmpty())
        m_services.ShowMessage(this, tr("The search list could not be saved to %1:\n%2\n\nYour "
                                        "searches are kept while Tavrin runs.")
                                         .arg(QDir::toNativeSeparators(listFilePath()), error));
}

bool frmMain::isClosed() const
{
    return m_watcher->isClosed();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (isClosed()) {
        event->accept();
        return;
    }
    // A second close while the first one waits for its answer is that answer's to decide.
    if (m_closing) {
        event->ignore();
        return;
    }
    // A window that lives on in the tray only hides; Exit and the desktop's end still end it.
    if (!m_exiting && !m_unattended && m_presence->closesToTray()) {
        hide();
        event->ignore();
        return;
    }
    // No automatic run starts while the question is up; the timer keeps its phase.
    m_closing = true;
    bool closes = true;
    for (;;) {
        const QString error = writeList();
        if (error.isEmpty())
            break;
        // Nobody is there to answer when the desktop ends the program; the old file stays.
        if (m_unattended) {
            qWarning("Tavrin: the search list could not be saved to %s: %s",
                     qPrintable(QDir::toNativeSeparators(listFilePath())), qPrintable(error));
            break;
        }
        const DesktopServices::Answer answer = m_services.AskRetryDiscardCancel(
            this, tr("The search list could not be saved to %1:\n%2\n\nRetry the save, close "
                     "Tavrin and discard the changes since the last save, or cancel and keep "
                     "Tavrin open.")
                      .arg(QDir::toNativeSeparators(listFilePath()), error));
        // An end by the desktop while the question was up takes its own path: one more try.
        if (answer == DesktopServices::Answer::Retry || m_unattended)
            continue;
        closes = answer == DesktopServices::Answer::Discard;
        break;
    }
    m_closing = false;
    if (!closes) {
        // The window goes on as before the close, fetches and automatic runs included.
        event->ignore();
        return;
    }
    m_watcher->close();
    m_views->closeAll();
    if (m_settingsWindow)
        m_settingsWindow->close();
    m_history->commit();
    m_presence->windowClosed();
    event->accept();
    emit closed();
}

void frmMain::endUnattended()
{
    m_unattended = true;
    // An open editor, prompt or message closes as by its close box, so that nothing waits for an
    // answer; each goes on to its own end once the events unwind.
    for (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this;
         modal = QApplication::activeModalWidget()) {
        if (!modal->close())
            break;
    }
    // Inside the failed-save question the close in progress finishes the end itself.
    if (!isClosed() && !m_closing)
        close();
}

void frmMain::startAutoRuns()
{
    AutoRunMinutes = settings::read(m_services, settings::Timer);
    MinutesLeft = AutoRunMinutes;
    if (AutoRunMinutes > 0)
        showCountdown();
}

void frmMain::showCountdown()
{
    lCountdown->setText(autorun::countdownText(MinutesLeft));
    updateTray();
}

void frmMain::AutoCommand()
{
    const QString answer = m_services.AskText(
        this, QStringLiteral("Enter number of minutes between automatic runs (0 to stop):"),
        QStringLiteral("Enter Auto-Run Timer"), QString::number(AutoRunMinutes));
    setAutoRunInterval(autorun::intervalFromAnswer(answer, AutoRunMinutes));
}

void frmMain::setAutoRunInterval(int minutes)
{
    if (minutes < 0)
        return;
    AutoRunMinutes = minutes;
    settings::write(m_services, settings::Timer, AutoRunMinutes);
    MinutesLeft = AutoRunMinutes;
    showCountdown();
}

void frmMain::Timer1Tick()
{
    if (RunningAll > 0 || AutoRunMinutes == 0 || isClosed() || m_closing)
        return;
    m_watcher->remindAlerts([this] { m_services.PlaySound(QStringLiteral("SOUND.WAV")); });
    if (autorun::countDown(MinutesLeft, AutoRunMinutes) == autorun::TickStep::ShowCountdown) {
        showCountdown();
        return;
    }
    if (!runAllCanStart()) {
        // Runs already fill every place (a tick inside the deepest fetch): the run is due again
        // at the next tick.
        MinutesLeft = 1;
        showCountdown();
        return;
    }
    lCountdown->setText(autorun::kExecutingText);
    m_services.PumpEvents();
    ExecuteAll();
}

bool frmMain::runAllCanStart() const
{
    // One pass at a time: another click during it would run every row again within it.
    return RunningAll == 0 && FetchDepth < MaxFetchDepth;
}

QPersistentModelIndex frmMain::selectedRow() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(rows.first());
}

void frmMain::AddSearch()
{
    eBay editor(m_services, SearchName, SearchURL, this,
                settings::read(m_services, settings::AddressForm));
    editor.raise();
    editor.exec();
    if (SearchName.isEmpty())
        return;
    m_model->append(
        {SearchName, QStringLiteral("New"), QStringLiteral("New"), SearchURL, RowIcon::Plain});
    saveAll();
}

void frmMain::PasteSearch()
{
    pasteSearch(*this, m_services, QGuiApplication::clipboard()->text());
}

void frmMain::ConvertSelected()
{
    convertToToday(*this, m_services, m_rowCommands->convertSelected());
}

void frmMain::ConvertAll()
{
    convertToToday(*this, m_services, m_rowCommands->convertAll());
}

void frmMain::EditSearch()
{
    // The row taken here is the one changed, wherever the selection moves while the editor is
    // open (an automatic run moves it).
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid())
        return;
    eBay editor(m_services, SearchName, SearchURL, this);
    editor.ParseURL(m_model->row(row.row()).name, m_model->row(row.row()).address);
    editor.raise();
    editor.exec();
    if (SearchName.isEmpty() || !row.isValid())
        return;
    SavedSearch edited = m_model->row(row.row());
    edited.name = SearchName;
    edited.address = SearchURL;
    edited.icon = RowIcon::Plain;
    m_model->replaceRow(row.row(), edited);
    saveAll();
}

void frmMain::OpenSearchPage()
{
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid())
        return;
    const QString address = m_model->row(row.row()).address;
    OpenSearchAddress(m_services, this, address);
    m_views->markSeen(address);
}

void frmMain::DeleteSelected()
{
    m_rowCommands->deleteSelected();
}

void frmMain::UndoDelete()
{
    m_rowCommands->undoDelete();
}

void frmMain::PauseSelected()
{
    m_rowCommands->pauseSelected();
}

void frmMain::ResumeSelected()
{
    m_rowCommands->resumeSelected();
}

void frmMain::StopAll()
{
    m_rowCommands->stop();
}

QString frmMain::GetResultCount(const QString& address)
{
    return GetResultCount(address, nullptr);
}

QString frmMain::GetResultCount(const QString& address, FetchOutcome* outcome)
{
    const FetchOutcome fetched = m_watcher->fetch(address);
    if (outcome)
        *outcome = fetched;
    return fetched.result;
}

void frmMain::ExecuteSelected()
{
    // The row taken here receives the outcome, wherever the selection has moved meanwhile.
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid() || FetchDepth >= MaxFetchDepth)
        return;
    // The run counts until its last pump has returned: runs started in that pump nest too.
    ++FetchDepth;
    const auto done = qScopeGuard([this] { --FetchDepth; });
    if (const std::optional<RowRun> run = m_watcher->runRow(row))
        m_display->showRows(m_model->index(row.row(), 0), run->atTurn);
}

void frmMain::ExecuteAll()
{
    if (!runAllCanStart())
        return;
    ++RunningAll;
    m_display->beginPass();
    // The selection moves down the list; each row runs as Execute runs it.
    m_watcher->runAll([this](const QPersistentModelIndex& row) {
        m_display->select(row);
        ExecuteSelected();
    });
    m_display->endPass(isClosed());
    --RunningAll;
    showCountdown();
}

bool frmMain::isNew(const QString& address) const
{
    return m_watcher->isNew(address);
}

void frmMain::MarkSeen()
{
    const QPersistentModelIndex row = selectedRow();
    if (row.isValid())
        m_views->markSeen(m_model->row(row.row()).address);
}

void frmMain::MarkAllSeen()
{
    m_views->markAllSeen();
}

HistoryWindow* frmMain::historyWindow(const QString& address) const
{
    return m_views->window(address);
}

void frmMain::ShowHistory()
{
    const QPersistentModelIndex row = selectedRow();
    if (row.isValid())
        m_views->show(m_model->row(row.row()));
}

void frmMain::Exit()
{
    m_exiting = true;
    close();
    m_exiting = false;
}

void frmMain::updateTray()
{
    // Before the presence exists, the countdown shown at the start has no tray to tell.
    if (m_presence)
        m_presence->refresh();
}

QString frmMain::stoppedLine()
{
    return m_stopped->trayLine(m_model->rows());
}

SettingsWindow* frmMain::settingsWindow() const
{
    return m_settingsWindow.data();
}

SettingsValues frmMain::currentSettings()
{
    SettingsValues values;
    values.autoRunMinutes = AutoRunMinutes;
    values.alertOn = settings::read(m_services, settings::AlertOn);
    values.notify = settings::read(m_services, settings::Notify);
    values.closeToTray = settings::read(m_services, settings::CloseToTray);
    values.startAtLogin = autostart::isOn();
    values.addressForm = settings::read(m_services, settings::AddressForm);
    return values;
}

void frmMain::applySettings(const SettingsValues& before, const SettingsValues& after)
{
    // Only what the user changed is written: a setting never touched keeps following its default.
    if (after.autoRunMinutes != before.autoRunMinutes)
        setAutoRunInterval(after.autoRunMinutes);
    if (after.alertOn != before.alertOn)
        settings::write(m_services, settings::AlertOn, after.alertOn);
    if (after.notify != before.notify)
        settings::write(m_services, settings::Notify, after.notify);
    if (after.closeToTray != before.closeToTray)
        settings::write(m_services, settings::CloseToTray, after.closeToTray);
    if (after.startAtLogin != before.startAtLogin)
        m_presence->setStartAtLogin(after.startAtLogin);
    if (after.addressForm != before.addressForm)
        settings::write(m_services, settings::AddressForm, after.addressForm);
}

void frmMain::ShowSettings()
{
    if (isClosed())
        return;
    if (!m_settingsWindow) {
        m_settingsWindow =
            new SettingsWindow(currentSettings(), m_presence->tray() != nullptr, this);
        SettingsWindow* window = m_settingsWindow;
        connect(window, &SettingsWindow::accepted, this,
                [this, window] { applySettings(window->openedWith(), window->values()); });
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}
