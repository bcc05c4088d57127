// The main window's controls as the table lays them out, their commands and keys, and the links'
// colours under the pointer.
#include "app/frmmain.h"

#include "app/listfocus.h"
#include "app/listmenu.h"
#include "app/mweblink.h"
#include "app/rowcommands.h"
#include "artwork/artwork.h"
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "editor/controltable.h"
#include "editor/linklabel.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "platform/windowstyle.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <functional>

namespace {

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

void frmMain::buildControls()
{
    setWindowTitle(kCaption);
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
    new ListFocus(ListView1);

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
        {Command::MarkSeen, [this] { MarkSeen(); }},
        {Command::MarkAllSeen, [this] { MarkAllSeen(); }},
        {Command::Pause, [this] { m_rowCommands->togglePaused(); }},
        {Command::Stop, [this] { StopAll(); }},
        {Command::Undo, [this] { UndoDelete(); }},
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
