#include "app/frmmain.h"

#include "app/autostart.h"
#include "app/historywindow.h"
#include "app/mgetrandomlabel.h"
#include "app/mweblink.h"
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
#include "list/afterrun.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "platform/trayicon.h"
#include "platform/windowstyle.h"
#include "runs/autorun.h"
#include "runs/fetchahead.h"
#include "runs/fetchoutcome.h"
#include "runs/httpclient.h"
#include "runs/mstuff.h"
#include "runs/resultcount.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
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

// The window's commands that have keys of their own, none changing a caption.
enum class Command {
    Add,
    Edit,
    Delete,
    Execute,
    ExecuteAll,
    Exit,
    Help,
    Open,
    History,
    MarkSeen,
    MarkAllSeen,
    Settings
};

// The keys of a command; the list's menu shows the first beside its item.
QList<QKeySequence> keysOf(Command command)
{
    switch (command) {
    case Command::Add:
        return {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)};
    case Command::Edit:
        return {QKeySequence(Qt::Key_F2)};
    case Command::Delete:
        return {QKeySequence(Qt::Key_Delete)};
    case Command::Execute:
        return {QKeySequence(Qt::Key_F5)};
    case Command::ExecuteAll:
        return {QKeySequence(Qt::SHIFT | Qt::Key_F5)};
    case Command::Exit:
        return {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    case Command::Help:
        return {QKeySequence(Qt::Key_F1)};
    case Command::Open:
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    case Command::Settings:
        return {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    case Command::History:
    case Command::MarkSeen:
    case Command::MarkAllSeen:
        break;
    }
    return {};
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// A client whose fetches end, as a finished body would, once the window has closed: closing in
// the middle of a run then ends the program without waiting for slow pages or slow opens.
class ClosingClient : public HttpClient {
public:
    ClosingClient(HttpClient& client, const bool& closed) : m_client(client), m_closed(closed) {}

    std::unique_ptr<HttpSession> open(const QByteArray& address) override
    {
        if (m_closed)
            return nullptr;
        return wrap(m_client.open(address));
    }
    QString openFailure() const override { return m_client.openFailure(); }
    std::unique_ptr<HttpSession> start(const QByteArray& address) override
    {
        if (m_closed)
            return nullptr;
        return wrap(m_client.start(address));
    }
    void poll() override { m_client.poll(); }
    void setOnProgress(std::function<void()> hook) override
    {
        m_client.setOnProgress(std::move(hook));
    }

private:
    class Session : public HttpSession {
    public:
        Session(std::unique_ptr<HttpSession> inner, const bool& closed)
            : m_inner(std::move(inner)), m_closed(closed)
        {}
        qsizetype read(char* buffer, qsizetype max) override
        {
            return m_closed ? 0 : m_inner->read(buffer, max);
        }
        // A wait on a slow open or page gives up in the very pump that closed the window.
        void setWhileWaiting(WhileWaiting hook) override
        {
            m_inner->setWhileWaiting([hook = std::move(hook), &closed = m_closed] {
                return (!hook || hook()) && !closed;
            });
        }
        std::optional<int> status() const override { return m_inner->status(); }
        QString failure() const override { return m_inner->failure(); }
        QByteArray retryAfter() const override { return m_inner->retryAfter(); }
        Progress progress() const override { return m_inner->progress(); }
        Progress waitOpen() override { return m_inner->waitOpen(); }
        bool readReady(qsizetype max) const override { return m_closed || m_inner->readReady(max); }

    private:
        std::unique_ptr<HttpSession> m_inner;
        const bool& m_closed;
    };

    std::unique_ptr<HttpSession> wrap(std::unique_ptr<HttpSession> session)
    {
        if (!session)
            return nullptr;
        return std::make_unique<Session>(std::move(session), m_closed);
    }

    HttpClient& m_client;
    const bool& m_closed;
};

} // namespace

frmMain::frmMain(DesktopServices& services, HttpClient& client, QWidget* parent)
    : frmMain(services, client, ListPlace::decide(services), parent)
{}

frmMain::frmMain(DesktopServices& services, HttpClient& client, ListPlace place, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services), m_place(std::move(place)),
      m_client(std::make_unique<ClosingClient>(client, m_closed))
{
    setObjectName(QStringLiteral("frmMain"));
    windowaccessible::install();
    setWindowTitle(kCaption);
    buildControls();
    // A row deleted or changed during Execute All drops its fetch ahead.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this] { dropStalePlans(0, m_model->rowCount()); });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { dropStalePlans(0, m_model->rowCount()); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                dropStalePlans(topLeft.row(), bottomRight.row());
            });
    m_history = std::make_unique<HistoryStore>(m_place.historyFile);
    m_model->setToolTipSource([this](const SavedSearch& row) {
        return history::toolTipText(m_history->stretches(row.address, history::ToolTipLookBack),
                                    m_history->newSince(row.address), m_history->now());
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

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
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
    m_closed = true;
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
    if (!m_closed && !m_closing)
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
    if (listMenuEvent(watched, event))
        return true;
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
    AutoRunMinutes = autorun::intervalFromSetting(
        m_services.ReadSetting(QStringLiteral("Tavrin"), QStringLiteral("Misc"),
                               QStringLiteral("Timer"), QStringLiteral("0")));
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
    m_services.WriteSetting(QStringLiteral("Tavrin"), QStringLiteral("Misc"),
                            QStringLiteral("Timer"), QString::number(AutoRunMinutes));
    MinutesLeft = AutoRunMinutes;
    showCountdown();
}

void frmMain::Timer1Tick()
{
    if (RunningAll > 0 || AutoRunMinutes == 0 || m_closed || m_closing)
        return;
    // A window closed during one alert sounds no more of them.
    const history::AlertOn rule = alertOn();
    for (int i = 0; i < m_model->rowCount() && !m_closed; ++i) {
        const SavedSearch& row = m_model->row(i);
        if (row.icon == RowIcon::Alert &&
            history::remindsOfAlert(rule, row.icon, isNew(row.address)))
            m_services.PlaySound(QStringLiteral("SOUND.WAV"));
    }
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
    eBay editor(m_services, SearchName, SearchURL, this);
    editor.raise();
    editor.exec();
    if (SearchName.isEmpty())
        return;
    m_model->append(
        {SearchName, QStringLiteral("New"), QStringLiteral("New"), SearchURL, RowIcon::Plain});
    saveAll();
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
    const FetchOutcome fetched =
        fetchPolitely(address.toLocal8Bit(), *m_client, m_pauses, m_services);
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
    // Within Execute All, this row's turn takes what its fetch ahead gave.
    const bool turn = m_ahead && m_turn.isValid() && m_turn == row;
    m_turn = QPersistentModelIndex();
    const QString stored = m_model->row(row.row()).address;
    FetchOutcome fetched;
    if (turn) {
        const QByteArray address = PrepareAddress(stored).toLocal8Bit();
        const auto planned = std::find_if(m_planned.begin(), m_planned.end(),
                                          [&](const Planned& p) { return p.row == row; });
        fetched = m_ahead->take(planned == m_planned.end() ? ~quint64(0) : planned->id, address,
                                m_services);
    } else {
        GetResultCount(PrepareAddress(stored), &fetched);
    }
    const QString result = fetched.result;
    // A row deleted during its fetch takes no outcome; nor does a closed window.
    if (!row.isValid() || m_closed)
        return;
    SavedSearch outcome =
        rowAfterRun(m_model->row(row.row()), m_services.CurrentTimeText(), result);
    m_model->replaceRow(row.row(), outcome);
    noteRun(stored, outcome.name, fetched);
    std::optional<history::NewSince> fresh;
    if (alertsAfterRun(stored, result, fresh)) {
        m_notices.post(row, outcome, fresh);
        m_services.PlaySound(QStringLiteral("SOUND.WAV"));
        outcome.icon = RowIcon::Alert;
        m_model->replaceRow(row.row(), outcome);
    }
    showRows(m_model->index(row.row(), 0), turn);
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
    // The runs of one pass reach the history in one transaction.
    HistoryStore::Batch historyBatch(*m_history);
    ++RunningAll;
    // The pages of the rows to come are fetched while earlier rows are shown.
    FetchAhead ahead(*m_client, m_pauses);
    QList<FetchAhead::Search> searches;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QByteArray address = PrepareAddress(m_model->row(i).address).toLocal8Bit();
        m_planned.push_back({m_model->index(i, 0), quint64(i), address});
        searches.append({quint64(i), address});
    }
    m_ahead = &ahead;
    ahead.plan(searches);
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
    for (int i = 0; i < m_model->rowCount() && !m_closed;) {
        const QPersistentModelIndex current = m_model->index(i, 0);
        ListView1->setCurrentIndex(current);
        follow.start();
        m_turn = current;
        ExecuteSelected();
        m_turn = QPersistentModelIndex();
        // Go on after the row just run, wherever rows added or deleted meanwhile have moved it;
        // when it went itself, the row that took its place is next.
        if (current.isValid())
            i = current.row() + 1;
    }
    m_ahead = nullptr;
    m_planned.clear();
    // The last rows of the pass are shown before it ends, and the list is at the last row run.
    if (!m_unpainted.isEmpty() && !m_closed)
        showRows(QModelIndex(), false);
    ListView1->setAutoScroll(autoScroll);
    if (!m_closed && ListView1->currentIndex().isValid())
        ListView1->scrollTo(ListView1->currentIndex());
    --RunningAll;
    showCountdown();
}

void frmMain::dropStalePlans(int first, int last)
{
    if (!m_ahead)
        return;
    for (auto planned = m_planned.begin(); planned != m_planned.end();) {
        const int at = planned->row.row();
        const bool gone = !planned->row.isValid();
        if (!gone && (at < first || at > last)) {
            ++planned;
            continue;
        }
        if (gone || PrepareAddress(m_model->row(at).address).toLocal8Bit() != planned->address) {
            m_ahead->drop(planned->id);
            planned = m_planned.erase(planned);
        } else {
            ++planned;
        }
    }
}

void frmMain::noteRun(const QString& address, const QString& name, const FetchOutcome& outcome)
{
    m_history->record(address, name, outcome);
    if (HistoryWindow* window = historyWindow(address))
        window->appendRuns();
    forgetNew(address);
}

bool frmMain::alertsAfterRun(const QString& stored, const QString& result,
                             std::optional<history::NewSince>& fresh)
{
    const bool asks = asksForAlert(stored);
    const std::int32_t count = alertCount(result);
    // The history is read only for a run that may sound.
    if (asks && count > 0) {
        fresh = m_history->newSince(stored);
        m_new.insert(stored, fresh.has_value());
    }
    return history::soundsAlert(alertOn(), asks, count, fresh);
}

history::AlertOn frmMain::alertOn()
{
    return history::alertOnFromSetting(m_services.ReadSetting(
        QStringLiteral("Tavrin"), QStringLiteral("Misc"), QStringLiteral("AlertOn"),
        history::settingOf(history::AlertOn::Found)));
}

bool frmMain::closeToTraySetting()
{
    bool isNumber = false;
    const int setting = m_services
                            .ReadSetting(QStringLiteral("Tavrin"), QStringLiteral("Misc"),
                                         QStringLiteral("CloseToTray"), QStringLiteral("0"))
                            .trimmed()
                            .toInt(&isNumber);
    return isNumber && setting != 0;
}

bool frmMain::closesToTray()
{
    return m_tray && closeToTraySetting();
}

bool frmMain::isNew(const QString& address) const
{
    const auto known = m_new.constFind(address);
    if (known != m_new.constEnd())
        return *known;
    const bool fresh = m_history->newSince(address).has_value();
    m_new.insert(address, fresh);
    return fresh;
}

void frmMain::forgetNew(const QString& address)
{
    m_new.remove(address);
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->row(i).address == address)
            m_model->boldChanged(i);
    }
    // The tray counts every row; a run of all searches updates it once, at its end.
    if (RunningAll == 0)
        updateTray();
}

void frmMain::markSeenOf(const QString& address)
{
    if (m_closed || !m_history->markSeen(address))
        return;
    forgetNew(address);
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
    const QString error =
        on ? autostart::turnOn(QCoreApplication::applicationFilePath()) : autostart::turnOff();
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
    values.alertOn = alertOn();
    values.notify = AlertNotices::enabled(m_services);
    values.closeToTray = closeToTraySetting();
    values.startAtLogin = autostart::isOn();
    return values;
}

void frmMain::applySettings(const SettingsValues& before, const SettingsValues& after)
{
    // Only what the user changed is written: a setting never touched keeps following its default.
    const auto write = [this](const char* key, const QString& value) {
        m_services.WriteSetting(QStringLiteral("Tavrin"), QStringLiteral("Misc"),
                                QLatin1String(key), value);
    };
    if (after.autoRunMinutes != before.autoRunMinutes)
        setAutoRunInterval(after.autoRunMinutes);
    if (after.alertOn != before.alertOn)
        write("AlertOn", history::settingOf(after.alertOn));
    if (after.notify != before.notify)
        write("Notify", after.notify ? QStringLiteral("1") : QStringLiteral("0"));
    if (after.closeToTray != before.closeToTray)
        write("CloseToTray", after.closeToTray ? QStringLiteral("1") : QStringLiteral("0"));
    if (after.startAtLogin != before.startAtLogin)
        setStartAtLogin(after.startAtLogin);
}

void frmMain::ShowSettings()
{
    if (m_closed)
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

void frmMain::showListMenu(const QPoint& globalPos)
{
    struct Item {
        const char* name;
        const char* text;
        void (frmMain::*slot)();
        Command command;
        bool startsGroup = false;
    };
    // The commands of the buttons and the double-click, through the very same slots.
    static constexpr Item kItems[] = {
        {"menuExecute", "Execute", &frmMain::ExecuteSelected, Command::Execute},
        {"menuOpen", "Open in Browser", &frmMain::OpenSearchPage, Command::Open},
        {"menuEdit", "Edit\u2026", &frmMain::EditSearch, Command::Edit},
        {"menuDelete", "Delete", &frmMain::DeleteSelected, Command::Delete},
        {"menuMarkSeen", "Mark as seen", &frmMain::MarkSeen, Command::MarkSeen, true},
        {"menuMarkAllSeen", "Mark all as seen", &frmMain::MarkAllSeen, Command::MarkAllSeen},
        {"menuHistory", "History\u2026", &frmMain::ShowHistory, Command::History, true},
        {"menuSettings", "Settings\u2026", &frmMain::ShowSettings, Command::Settings},
    };
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ListMenu"));
    for (const Item& item : kItems) {
        if (item.startsGroup)
            menu.addSeparator();
        QAction* action = menu.addAction(tr(item.text));
        action->setObjectName(QLatin1String(item.name));
        // The key is shown beside the item; the window's own shortcuts do the work, since an
        // open menu takes no shortcut of the window or of its items.
        action->setShortcuts(keysOf(item.command));
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, item.slot);
    }
    menu.exec(globalPos);
}

bool frmMain::listMenuEvent(QObject* watched, QEvent* event)
{
    if (watched != ListView1 && watched != ListView1->viewport())
        return false;
    bool fromKeyboard = false;
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (request->reason() == QContextMenuEvent::Mouse) {
            // The row under the pointer, selected first; none there, no menu.
            const QModelIndex index =
                ListView1->indexAt(ListView1->viewport()->mapFromGlobal(request->globalPos()));
            if (index.isValid()) {
                ListView1->setCurrentIndex(index);
                showListMenu(request->globalPos());
            }
            return true;
        }
        fromKeyboard = true;
    } else if (event->type() == QEvent::KeyPress) {
        // The Menu key comes as a context menu request; Shift+F10 comes as itself.
        auto* key = static_cast<QKeyEvent*>(event);
        fromKeyboard = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    }
    if (!fromKeyboard)
        return false;
    const QPersistentModelIndex row = selectedRow();
    if (row.isValid()) {
        const QModelIndex index = m_model->index(row.row(), 0);
        ListView1->scrollTo(index);
        showListMenu(ListView1->viewport()->mapToGlobal(ListView1->visualRect(index).bottomLeft()));
    }
    return true;
}
