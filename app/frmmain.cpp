#include "app/frmmain.h"

#include "app/autostart.h"
#include "app/historywindow.h"
#include "app/listmenu.h"
#include "app/mgetrandomlabel.h"
#include "app/mweblink.h"
#include "app/pastecommand.h"
#include "app/settingswindow.h"
#include "app/windowaccessible.h"
#include "artwork/artwork.h"
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "editor/controltable.h"
#include "editor/ebay.h"
#include "editor/linklabel.h"
#include "history/historystore.h"
#include "history/historytext.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "platform/trayicon.h"
#include "platform/windowstyle.h"
#include "runs/autorun.h"
#include "watch/settings.h"
#include "watch/watcher.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegion>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <functional>

namespace {

// A display frame: rows that finish within one are shown together.
constexpr int kFrameMs = 16;

using controltable::ControlSpec;
using controltable::Kind;
using namespace controltable::styles;

const QString kCaption = QStringLiteral("Tavrin -- eBay Auction Watcher");
// Read top to bottom as the window is laid out, in the order the controls stack.
const std::vector<ControlSpec>& controlTable()
{
    using S = QStringList;
    static const std::vector<ControlSpec> controls{
        {"Label2", Kind::Label, S{"Searches: (double-click search to view actual web page)"}, 240,
         120, 7770, 315, -1, LargeWindowFont | FixedBox},
        // The help link stands above Label2, whose box it overlaps.
        {"Label3", Kind::Label, S{"Help"}, 7680, 120, 435, 240, -1, Link},
        {"ListView1", Kind::ListView, S{}, 240, 480, 7935, 5535, 6},
        {"bAdd", Kind::Button, S{"Add"}, 360, 6120, 825, 465, 0},
        {"ButtonEx2", Kind::Button, S{"Edit"}, 1320, 6120, 825, 465, 1},
        {"ButtonEx3", Kind::Button, S{"Delete"}, 2280, 6120, 825, 465, 2},
        {"ButtonEx6", Kind::Button, S{"Execute"}, 3360, 6120, 825, 465, 5},
        {"ButtonEx5", Kind::Button, S{"Execute All"}, 4440, 6360, 1650, 465, 4},
        {"bAuto", Kind::Button, S{"Auto"}, 6240, 6360, 825, 465, 7},
        {"ButtonEx4", Kind::Button, S{"Exit"}, 7320, 6360, 825, 465, 3},
        // Above Execute All, whose top its box touches.
        {"lCountdown", Kind::Label, S{}, 5040, 6120, 3135, 255, -1, WindowFont | Centred},
        // Sized to the promotional text that creation gives it.
        {"Label1", Kind::Label, S{}, 480, 6555, 0, 240, -1, Link},
    };
    return controls;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

} // namespace

frmMain::frmMain(DesktopServices& services, HttpClient& client, QWidget* parent)
    : frmMain(services, client, ListPlace::decide(services), parent)
{}

frmMain::frmMain(DesktopServices& services, HttpClient& client, ListPlace place, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services), m_place(std::move(place))
{
    setObjectName(QStringLiteral("frmMain"));
    windowaccessible::install();
    setWindowTitle(kCaption);
    buildControls();
    m_history = std::make_unique<HistoryStore>(m_place.historyFile);
    // A history of an earlier version gets its chart's sums in the background.
    m_history->prepareChart();
    m_watcher = std::make_unique<Watcher>(m_services, client, *m_history, *m_model);
    connect(m_watcher.get(), &Watcher::runNoted, this, [this](const QString& address) {
        if (HistoryWindow* window = historyWindow(address))
            window->appendRuns();
    });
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
    m_model->setToolTipSource([this](const SavedSearch& row) {
        return history::withNotice(
            history::toolTipText(m_history->stretches(row.address, history::ToolTipLookBack),
                                 m_history->newSince(row.address), m_history->now()),
            m_history->notice());
    });
    // Searches with items new since the user looked stand out by their names alone.
    m_model->setBoldSource([this](const SavedSearch& row) { return isNew(row.address); });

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
    buildTray();
}

frmMain::~frmMain()
{
    // The History windows and the list's tooltips read the store, which goes before them.
    for (const QPointer<HistoryWindow>& window : std::as_const(m_historyWindows))
        delete window.data();
    delete m_settingsWindow.data();
    m_model->setToolTipSource({});
    m_model->setBoldSource({});
}

void frmMain::buildControls()
{
    windowstyle::applyWindowLook(this, 8325, 6885);
    setMouseTracking(true);
    controltable::build(this, controlTable(), controltable::Labels::InOrder);

    const auto find = [this](auto*& member, const char* name) {
        controltable::find(this, member, name);
    };
    find(Label1, "Label1");
    find(Label2, "Label2");
    find(Label3, "Label3");
    find(lCountdown, "lCountdown");
    find(ListView1, "ListView1");
    find(bAdd, "bAdd");
    find(ButtonEx2, "ButtonEx2");
    find(ButtonEx3, "ButtonEx3");
    find(ButtonEx4, "ButtonEx4");
    find(ButtonEx5, "ButtonEx5");
    find(ButtonEx6, "ButtonEx6");
    find(bAuto, "bAuto");
    // The buttons' looks come from the window's stored design.
    readButtonDesign(this, QStringLiteral(":/design/frmMain"));

    m_model = new SearchListModel(this);
    m_model->setImageList(artwork::rowImages());

    for (LinkLabel* link : {Label1, Label3}) {
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }
    // The header's pointer moves arrive at its viewport, like the rows' at the list's.
    for (QWidget* w :
         {static_cast<QWidget*>(ListView1), ListView1->viewport(),
          static_cast<QWidget*>(ListView1->header()), ListView1->header()->viewport()}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // Sees the list's events before the window's filter does.
    new ListMenu(*this, ListView1);

    bAdd->setFocus();
    ListView1->setAccessibleName(tr("Searches"));

    connect(bAdd, &ButtonEx::Click, this, &frmMain::AddSearch);
    connect(ButtonEx2, &ButtonEx::Click, this, &frmMain::EditSearch);
    connect(ListView1, &QTreeView::doubleClicked, this, &frmMain::OpenSearchPage);
    connect(ButtonEx4, &ButtonEx::Click, this, &frmMain::Exit);
    connect(ButtonEx3, &ButtonEx::Click, this, &frmMain::DeleteSelected);
    connect(ButtonEx5, &ButtonEx::Click, this, &frmMain::ExecuteAll);
    connect(ButtonEx6, &ButtonEx::Click, this, &frmMain::ExecuteSelected);
    connect(bAuto, &ButtonEx::Click, this, &frmMain::AutoCommand);
    connect(Label1, &LinkLabel::clicked, this,
            [this] { OpenWebLink(m_services, this, kHomePageAddress); });
    connect(Label3, &LinkLabel::clicked, this, &frmMain::openHelpPage);

    // The commands' keys. Each belongs to this window alone, so none acts while the modal editor
    // or another of the program's windows is the active one.
    const std::pair<Command, std::function<void()>> windowKeys[] = {
        {Command::Add, [this] { AddSearch(); }},
        {Command::Edit, [this] { EditSearch(); }},
        {Command::Delete, [this] { DeleteSelected(); }},
        {Command::Execute, [this] { ExecuteSelected(); }},
        {Command::ExecuteAll, [this] { ExecuteAll(); }},
        {Command::Exit, [this] { Exit(); }},
        {Command::Help, [this] { openHelpPage(); }},
        {Command::Settings, [this] { ShowSettings(); }},
        {Command::Paste, [this] { PasteSearch(); }},
    };
    for (const auto& [command, run] : windowKeys) {
        auto* action = new QAction(this);
        action->setShortcuts(keysOf(command));
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    }
    // Return on a row opens it, as a double-click does. The list's alone: on a button it presses
    // the button.
    auto* open = new QAction(ListView1);
    open->setShortcuts(keysOf(Command::Open));
    open->setShortcutContext(Qt::WidgetShortcut);
    connect(open, &QAction::triggered, this, &frmMain::OpenSearchPage);
    ListView1->addAction(open);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1Tick);
    Timer1->start();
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
    if (!m_exiting && !m_unattended && closesToTray()) {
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
    for (const QPointer<HistoryWindow>& window : std::as_const(m_historyWindows)) {
        if (window)
            window->close();
    }
    if (m_settingsWindow)
        m_settingsWindow->close();
    m_history->commit();
    if (m_tray)
        m_tray->setVisible(false);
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

void frmMain::setLinkColours(const QColor& promo, const QColor& help)
{
    setTextColour(Label1, promo);
    setTextColour(Label3, help);
}

void frmMain::mouseMoveEvent(QMouseEvent* event)
{
    setLinkColours(windowstyle::linkColour(), windowstyle::linkColour());
    QWidget::mouseMoveEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    const bool isLink = watched == Label1 || watched == Label3;
    if (event->type() == QEvent::MouseMove) {
        if (!isLink) {
            setLinkColours(windowstyle::linkColour(), windowstyle::linkColour());
            return QWidget::eventFilter(watched, event);
        }
        setTextColour(static_cast<QLabel*>(watched), windowstyle::linkHoverColour());
        // A move over a link is the link's alone: the window behind it must not see it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::openHelpPage()
{
    // A copy without its help page opens nothing rather than an address that leads nowhere.
    const QString page = helpPageAddress(m_services.Identity().directory);
    if (page.isEmpty())
        qWarning("The help page is not installed beside the program nor in its share/tavrin");
    else
        OpenWebLink(m_services, this, page);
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
    markSeenOf(address);
}

void frmMain::DeleteSelected()
{
    const QPersistentModelIndex row = selectedRow();
    if (row.isValid())
        m_model->removeRowAt(row.row());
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
        showRows(m_model->index(row.row(), 0), run->atTurn);
}

void frmMain::showRows(const QModelIndex& row, bool paced)
{
    if (row.isValid())
        m_unpainted.append(row);
    // Rows that finish faster than the display shows them are painted together: a click still
    // acts within a frame.
    if (paced && m_sincePaint.isValid() && m_sincePaint.elapsed() < kFrameMs)
        return;
    // A run of all searches moves the list to the selected row here, once a frame: each move
    // shifts the picture of the whole list.
    if (!ListView1->hasAutoScroll() && ListView1->currentIndex().isValid())
        ListView1->scrollTo(ListView1->currentIndex());
    // Only the rows' new texts: the rest of the window has not changed, and painting all of it
    // after every row would cost a run more than its fetches.
    QRegion region;
    for (const QPersistentModelIndex& done : std::as_const(m_unpainted)) {
        if (done.isValid())
            region +=
                ListView1->visualRect(done) |
                ListView1->visualRect(m_model->index(done.row(), SearchListModel::ColumnCount - 1));
    }
    m_unpainted.clear();
    if (!region.isEmpty())
        ListView1->viewport()->repaint(region);
    m_services.PumpEvents();
    m_sincePaint.start();
}

void frmMain::ExecuteAll()
{
    if (!runAllCanStart())
        return;
    ++RunningAll;
    // The list follows the selected row when the rows are shown (showRows), not at every row;
    // a row still waiting for its page a frame after it was selected is brought into view then.
    const bool autoScroll = ListView1->hasAutoScroll();
    ListView1->setAutoScroll(false);
    QTimer follow;
    follow.setSingleShot(true);
    follow.setInterval(kFrameMs);
    connect(&follow, &QTimer::timeout, this, [this] {
        if (ListView1->currentIndex().isValid())
            ListView1->scrollTo(ListView1->currentIndex());
    });
    // The selection moves down the list; each row runs as Execute runs it.
    m_watcher->runAll([this, &follow](const QPersistentModelIndex& row) {
        ListView1->setCurrentIndex(row);
        follow.start();
        ExecuteSelected();
    });
    // The last rows of the pass are shown before it ends, and the list is at the last row run.
    if (!m_unpainted.isEmpty() && !isClosed())
        showRows(QModelIndex(), false);
    ListView1->setAutoScroll(autoScroll);
    if (!isClosed() && ListView1->currentIndex().isValid())
        ListView1->scrollTo(ListView1->currentIndex());
    --RunningAll;
    showCountdown();
}

bool frmMain::closesToTray()
{
    return m_tray && settings::read(m_services, settings::CloseToTray);
}

bool frmMain::isNew(const QString& address) const
{
    return m_watcher->isNew(address);
}

void frmMain::markSeenOf(const QString& address)
{
    if (!m_watcher->markSeen(address))
        return;
    if (HistoryWindow* window = historyWindow(address))
        window->refreshSeen();
}

void frmMain::MarkSeen()
{
    const QPersistentModelIndex row = selectedRow();
    if (row.isValid())
        markSeenOf(m_model->row(row.row()).address);
}

void frmMain::MarkAllSeen()
{
    // One transaction for the lot.
    HistoryStore::Batch historyBatch(*m_history);
    QSet<QString> done;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QString address = m_model->row(i).address;
        if (!done.contains(address)) {
            done.insert(address);
            markSeenOf(address);
        }
    }
}

HistoryWindow* frmMain::historyWindow(const QString& address) const
{
    return m_historyWindows.value(address).data();
}

void frmMain::ShowHistory()
{
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid())
        return;
    const SavedSearch& search = m_model->row(row.row());
    m_historyWindows.removeIf([](const auto& entry) { return entry.value().isNull(); });
    // One window per search address, which is what its history belongs to.
    QPointer<HistoryWindow>& window = m_historyWindows[search.address];
    if (!window)
        window = new HistoryWindow(*m_history, search.address, search.name, this);
    else
        window->setSearchName(search.name);
    window->show();
    window->raise();
    window->activateWindow();
}

void frmMain::showAtStart(bool minimized)
{
    if (!minimized)
        show();
    else if (!m_tray)
        showMinimized();
    // In the tray: the window shows at the first click on the icon.
}

void frmMain::toggleShown()
{
    if (isVisible() && !isMinimized())
        hide();
    else
        showYourself();
}

void frmMain::Exit()
{
    m_exiting = true;
    close();
    m_exiting = false;
}

void frmMain::buildTray()
{
    m_tray = m_services.MakeTrayIcon();
    if (!m_tray)
        return;
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    const auto add = [this](const char* name, const QString& text, auto slot) {
        QAction* action = m_trayMenu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("trayShow", tr("Show Tavrin"), &frmMain::showYourself);
    add("trayExecuteAll", tr("Execute All"), &frmMain::ExecuteAll);
    add("trayMarkAllSeen", tr("Mark all as seen"), &frmMain::MarkAllSeen);
    add("traySettings", tr("Settings\u2026"), &frmMain::ShowSettings);
    m_startAtLogin = add("trayStartAtLogin", tr("Start at login"), &frmMain::setStartAtLogin);
    m_startAtLogin->setCheckable(true);
    m_trayMenu->addSeparator();
    add("trayExit", tr("Exit"), &frmMain::Exit);
    // The check mark says what is on the disk now, whoever changed it.
    connect(m_trayMenu, &QMenu::aboutToShow, this,
            [this] { m_startAtLogin->setChecked(autostart::isOn()); });
    m_startAtLogin->setChecked(autostart::isOn());
    m_tray->setMenu(m_trayMenu);
    connect(m_tray.get(), &TrayIcon::clicked, this, &frmMain::toggleShown);
    // The count of new searches follows the rows as they come and go.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &frmMain::updateTray);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmMain::updateTray);
    updateTray();
    m_tray->setVisible(true);
}

void frmMain::updateTray()
{
    if (!m_tray)
        return;
    int fresh = 0;
    for (const SavedSearch& row : m_model->rows())
        fresh += isNew(row.address) ? 1 : 0;
    m_tray->setToolTip(history::trayToolTip(m_services.Identity().title, fresh,
                                            AutoRunMinutes > 0 ? MinutesLeft : 0));
}

void frmMain::setStartAtLogin(bool on)
{
    const QString error = on ? autostart::turnOnForThisProgram() : autostart::turnOff();
    if (!error.isEmpty()) {
        m_services.ShowMessage(
            this, on ? tr("Tavrin could not be set to start at login:\n%1").arg(error)
                     : tr("Tavrin could not be kept from starting at login:\n%1").arg(error));
    }
    if (m_startAtLogin)
        m_startAtLogin->setChecked(autostart::isOn());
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
        setStartAtLogin(after.startAtLogin);
    if (after.addressForm != before.addressForm)
        settings::write(m_services, settings::AddressForm, after.addressForm);
}

void frmMain::ShowSettings()
{
    if (isClosed())
        return;
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(currentSettings(), m_tray != nullptr, this);
        SettingsWindow* window = m_settingsWindow;
        connect(window, &SettingsWindow::accepted, this,
                [this, window] { applySettings(window->openedWith(), window->values()); });
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void frmMain::showYourself()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
