#include "app/frmmain.h"

#include "app/mgetrandomlabel.h"
#include "app/mweblink.h"
#include "app/searchlistfile.h"
#include "app/searchlistmodel.h"
#include "artwork/artwork.h"
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "platform/desktopservices.h"
#include "platform/twips.h"
#include "runs/autorun.h"
#include "runs/httpclient.h"
#include "runs/mstuff.h"
#include "runs/resultcount.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

namespace {

const QString kCaption = QStringLiteral("Tavrin -- eBay Auction Watcher");
const QColor kBackColour(0xAA, 0xAA, 0xCC);
const QColor kListColour(0xEE, 0xEE, 0xFF);
const QColor kLinkBlue(0x00, 0x00, 0xFF);
const QColor kLinkRed(0xFF, 0x00, 0x00);

// The buttons of the window: name, caption and place in twips, in the order of the layout.
struct ButtonPlace {
    const char* name;
    const char* caption;
    int left, top, width, height;
};
constexpr ButtonPlace kButtons[] = {
    {"bAdd", "Add", 360, 6120, 825, 465},
    {"ButtonEx2", "Edit", 1320, 6120, 825, 465},
    {"ButtonEx3", "Delete", 2280, 6120, 825, 465},
    {"ButtonEx6", "Execute", 3360, 6120, 825, 465},
    {"ButtonEx5", "Execute All", 4440, 6360, 1650, 465},
    {"bAuto", "Auto", 6240, 6360, 825, 465},
    {"ButtonEx4", "Exit", 7320, 6360, 825, 465},
};

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

QFont linkFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    font.setUnderline(true);
    return font;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// A client whose fetches end, as a finished body would, once the window has closed: closing in
// the middle of a run then ends the program without waiting for slow pages.
class ClosingClient : public HttpClient {
public:
    ClosingClient(HttpClient& client, const bool& closed) : m_client(client), m_closed(closed) {}

    std::unique_ptr<HttpSession> open(const QByteArray& address) override
    {
        if (m_closed)
            return nullptr;
        auto session = m_client.open(address);
        if (!session)
            return nullptr;
        return std::make_unique<Session>(std::move(session), m_closed);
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

    private:
        std::unique_ptr<HttpSession> m_inner;
        const bool& m_closed;
    };

    HttpClient& m_client;
    const bool& m_closed;
};

} // namespace

frmMain::frmMain(DesktopServices& services, HttpClient& client, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services), m_client(std::make_unique<ClosingClient>(client, m_closed))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kCaption);
    buildControls();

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
}

frmMain::~frmMain() = default;

void frmMain::buildControls()
{
    setFixedSize(twipsToPixels(8325), twipsToPixels(6885));
    setFont(windowFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackColour);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setWindowIcon(artwork::windowIcon());

    Label2 =
        new QLabel(QStringLiteral("Searches: (double-click search to view actual web page)"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twipsRect(240, 120, 7770, 315));
    QFont labelFont = windowFont();
    labelFont.setPointSizeF(9.75);
    Label2->setFont(labelFont);

    // The help link stands above Label2, whose box it overlaps.
    Label3 = new QLabel(QStringLiteral("Help"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(twipsRect(7680, 120, 435, 240));
    Label3->setFont(linkFont());
    Label3->adjustSize();

    m_model = new SearchListModel(this);
    m_model->setImageList(artwork::rowImages());
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(240, 480, 7935, 5535));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setMouseTracking(true);
    // The columns fill the list's outer width, a pixel more than its inside: nothing to scroll to.
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = ListView1->palette();
    listPalette.setColor(QPalette::Base, kListColour);
    ListView1->setPalette(listPalette);

    for (const ButtonPlace& b : kButtons) {
        auto* button = new ButtonEx(this);
        button->setObjectName(QLatin1String(b.name));
        button->setCaption(QLatin1String(b.caption));
        button->setGeometry(twipsRect(b.left, b.top, b.width, b.height));
    }
    bAdd = findChild<ButtonEx*>(QStringLiteral("bAdd"));
    ButtonEx2 = findChild<ButtonEx*>(QStringLiteral("ButtonEx2"));
    ButtonEx3 = findChild<ButtonEx*>(QStringLiteral("ButtonEx3"));
    ButtonEx4 = findChild<ButtonEx*>(QStringLiteral("ButtonEx4"));
    ButtonEx5 = findChild<ButtonEx*>(QStringLiteral("ButtonEx5"));
    ButtonEx6 = findChild<ButtonEx*>(QStringLiteral("ButtonEx6"));
    bAuto = findChild<ButtonEx*>(QStringLiteral("bAuto"));
    // The buttons' looks come from the window's stored design.
    readButtonDesign(this, QStringLiteral(":/design/frmMain"));

    lCountdown = new QLabel(this);
    lCountdown->setObjectName(QStringLiteral("lCountdown"));
    lCountdown->setGeometry(twipsRect(5040, 6120, 3135, 255));
    lCountdown->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(twipsToPixels(480), twipsToPixels(6555));
    Label1->setFont(linkFont());

    for (QLabel* link : {Label1, Label3}) {
        setTextColour(link, kLinkBlue);
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }
    for (QWidget* w : {static_cast<QWidget*>(ListView1), ListView1->viewport(),
                       static_cast<QWidget*>(ListView1->header())}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    // Focus order: Add, Edit, Delete, Exit, Execute All, Execute, the list, Auto.
    QWidget* order[] = {bAdd,      ButtonEx2, ButtonEx3, ButtonEx4,
                        ButtonEx5, ButtonEx6, ListView1, bAuto};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    bAdd->setFocus();

    connect(bAdd, &ButtonEx::Click, this, &frmMain::AddSearch);
    connect(ButtonEx2, &ButtonEx::Click, this, &frmMain::EditSearch);
    connect(ListView1, &QTreeView::doubleClicked, this, &frmMain::OpenSearchPage);
    connect(ButtonEx4, &ButtonEx::Click, this, &frmMain::close);
    connect(ButtonEx3, &ButtonEx::Click, this, &frmMain::DeleteSelected);
    connect(ButtonEx5, &ButtonEx::Click, this, &frmMain::ExecuteAll);
    connect(ButtonEx6, &ButtonEx::Click, this, &frmMain::ExecuteSelected);
    connect(bAuto, &ButtonEx::Click, this, &frmMain::AutoCommand);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1Tick);
    Timer1->start();
}

QString frmMain::listFilePath() const
{
    return m_services.DataDirectory() + QStringLiteral("/search.txt");
}

void frmMain::loadAll()
{
    if (auto rows = searchlistfile::load(listFilePath()))
        m_model->appendRows(std::move(*rows));
}

void frmMain::saveAll()
{
    const QString path = listFilePath();
    // The user's data folder of an installed program comes with the first save.
    QDir().mkpath(QFileInfo(path).path());
    const QString error = searchlistfile::save(path, m_model->rows());
    if (!error.isEmpty())
        m_services.ShowMessage(this, tr("The search list could not be saved to %1:\n%2\n\nYour "
                                        "searches are kept while Tavrin runs.")
                                         .arg(QDir::toNativeSeparators(path), error));
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        Timer1->stop();
        saveAll();
    }
    event->accept();
}

void frmMain::setLinkColours(const QColor& promo, const QColor& help)
{
    setTextColour(Label1, promo);
    setTextColour(Label3, help);
}

void frmMain::mouseMoveEvent(QMouseEvent* event)
{
    setLinkColours(kLinkBlue, kLinkBlue);
    QWidget::mouseMoveEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    const bool isLink = watched == Label1 || watched == Label3;
    if (event->type() == QEvent::MouseMove) {
        if (!isLink) {
            setLinkColours(kLinkBlue, kLinkBlue);
            return QWidget::eventFilter(watched, event);
        }
        setTextColour(static_cast<QLabel*>(watched), kLinkRed);
        // A move over a link is the link's alone: the window behind it must not see it.
        return true;
    }
    if (isLink && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint()))
            OpenWebLink(m_services, this, watched == Label1 ? kHomePageAddress : kHelpPageAddress);
    }
    return QWidget::eventFilter(watched, event);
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
}

void frmMain::AutoCommand()
{
    const QString answer = m_services.AskText(
        this, QStringLiteral("Enter number of minutes between automatic runs (0 to stop):"),
        QStringLiteral("Enter Auto-Run Timer"), QString::number(AutoRunMinutes));
    const int minutes = autorun::intervalFromAnswer(answer, AutoRunMinutes);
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
    if (RunningAll > 0 || AutoRunMinutes == 0 || m_closed)
        return;
    // A window closed during one alert sounds no more of them.
    for (int i = 0; i < m_model->rowCount() && !m_closed; ++i) {
        if (m_model->row(i).icon == RowIcon::Alert)
            m_services.PlaySound(QStringLiteral("SOUND.WAV"));
    }
    if (autorun::countDown(MinutesLeft, AutoRunMinutes) == autorun::TickStep::ShowCountdown) {
        showCountdown();
        return;
    }
    lCountdown->setText(autorun::kExecutingText);
    m_services.PumpEvents();
    ExecuteAll();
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
    OpenSearchAddress(m_services, this, m_model->row(row.row()).address);
}

void frmMain::DeleteSelected()
{
    const QPersistentModelIndex row = selectedRow();
    if (row.isValid())
        m_model->removeRowAt(row.row());
}

QString frmMain::GetResultCount(const QString& address)
{
    return ::GetResultCount(address, *m_client, m_services);
}

void frmMain::ExecuteSelected()
{
    // The row taken here receives the outcome, wherever the selection has moved meanwhile.
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid())
        return;
    const QString stored = m_model->row(row.row()).address;
    const QString result = GetResultCount(PrepareAddress(stored));
    // A row deleted during its fetch takes no outcome; nor does a closed window.
    if (!row.isValid() || m_closed)
        return;
    SavedSearch outcome = m_model->row(row.row());
    outcome.lastRun = m_services.CurrentTimeText();
    outcome.result = result;
    outcome.icon = iconAfterRun(result);
    m_model->replaceRow(row.row(), outcome);
    if (asksForAlert(stored) && alertCount(result) > 0) {
        m_notices.post(row, outcome);
        m_services.PlaySound(QStringLiteral("SOUND.WAV"));
        outcome.icon = RowIcon::Alert;
        m_model->replaceRow(row.row(), outcome);
    }
    // Show the row's new texts at once; the rest of the window has not changed, and painting all
    // of it after every row would cost a run more than its fetches.
    const QModelIndex first = m_model->index(row.row(), 0);
    const QModelIndex last = m_model->index(row.row(), SearchListModel::ColumnCount - 1);
    ListView1->viewport()->repaint(ListView1->visualRect(first) | ListView1->visualRect(last));
    m_services.PumpEvents();
}

void frmMain::ExecuteAll()
{
    ++RunningAll;
    for (int i = 0; i < m_model->rowCount() && !m_closed;) {
        const QPersistentModelIndex current = m_model->index(i, 0);
        ListView1->setCurrentIndex(current);
        ExecuteSelected();
        // Go on after the row just run, wherever rows added or deleted meanwhile have moved it;
        // when it went itself, the row that took its place is next.
        if (current.isValid())
            i = current.row() + 1;
    }
    --RunningAll;
    showCountdown();
}
