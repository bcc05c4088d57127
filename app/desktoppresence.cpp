/*
 * Puts the main window's icon in the desktop tray and keeps it current. The constructor asks
 * DesktopServices for a tray icon. Without one, no menu is built, refresh and windowClosed do
 * nothing, and showAtStart shows or minimises the window directly. With a tray, the menu's actions
 * call the window's slots or this object's. refresh recomputes the tooltip, the Mark all seen
 * action and the icon's dot from the model's rows whenever rows come or go, and whenever the
 * window calls it. The start at login check mark is read from the disk each time.
 */
#include "app/desktoppresence.h"

#include "app/autostart.h"
#include "app/frmmain.h"
#include "artwork/artwork.h"
#include "history/historytext.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "platform/trayicon.h"
#include "watch/settings.h"

#include <QAction>
#include <QMenu>

DesktopPresence::DesktopPresence(DesktopServices& services, frmMain& window)
    : m_services(services), m_window(window), m_tray(services.MakeTrayIcon())
{
    // Without a tray no menu is built and m_markAllSeen stays null; refresh returns before it
    // would use it.
    if (!m_tray)
        return;
    buildMenu();
    m_tray->setMenu(m_menu);
    connect(m_tray.get(), &TrayIcon::clicked, this, &DesktopPresence::toggleShown);
    // The count of new searches follows the rows as they come and go.
    connect(m_window.model(), &QAbstractItemModel::rowsInserted, this, &DesktopPresence::refresh);
    connect(m_window.model(), &QAbstractItemModel::rowsRemoved, this, &DesktopPresence::refresh);
    // The first refresh comes before the icon is shown, so it appears with its image and tooltip.
    refresh();
    m_tray->setVisible(true);
}

DesktopPresence::~DesktopPresence() = default;

void DesktopPresence::buildMenu()
{
    // The window's child, as its other menus are.
    m_menu = new QMenu(&m_window);
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    // The helper adds an action with its text and object name, connects triggered to the given
    // slot, and returns the action for the callers that keep it.
    const auto add = [this](const char* name, const QString& text, auto* receiver, auto slot) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, receiver, slot);
        return action;
    };
    add("trayShow", tr("Show Tavrin"), this, &DesktopPresence::showYourself);
    add("trayExecuteAll", tr("Execute All"), &m_window, &frmMain::ExecuteAll);
    m_markAllSeen =
        add("trayMarkAllSeen", tr("Mark all as seen"), &m_window, &frmMain::MarkAllSeen);
    add("traySettings", tr("Settings\u2026"), &m_window, &frmMain::ShowSettings);
    // QAction::triggered passes the new checked state, which becomes setStartAtLogin's argument.
    m_startAtLogin =
        add("trayStartAtLogin", tr("Start at login"), this, &DesktopPresence::setStartAtLogin);
    m_startAtLogin->setCheckable(true);
    m_menu->addSeparator();
    add("trayExit", tr("Exit"), &m_window, &frmMain::Exit);
    // The check mark says what is on the disk now, whoever changed it.
    connect(m_menu, &QMenu::aboutToShow, this,
            [this] { m_startAtLogin->setChecked(autostart::isOn()); });
    m_startAtLogin->setChecked(autostart::isOn());
}

void DesktopPresence::refresh()
{
    if (!m_tray)
        return;
    int fresh = 0;
    // A row counts when the window reports its address as new; two rows with the same address
    // count twice.
    for (const SavedSearch& row : m_window.model()->rows())
        fresh += m_window.isNew(row.address) ? 1 : 0;
    // The countdown goes to the tooltip only while automatic runs are on; otherwise 0 is passed.
    QString tip = history::trayToolTip(m_services.Identity().title, fresh,
                                       m_window.AutoRunMinutes > 0 ? m_window.MinutesLeft : 0);
    if (const QString stopped = m_window.stoppedLine(); !stopped.isEmpty())
        tip += u'\n' + stopped;
    m_tray->setToolTip(tip);
    m_markAllSeen->setEnabled(fresh > 0);
    // A dot on the icon while any search has something new, as a mail program shows unread mail.
    if (!m_shown || *m_shown != (fresh > 0)) {
        m_shown = fresh > 0;
        m_tray->setIcon(artwork::trayIcon(*m_shown));
    }
}

void DesktopPresence::showAtStart(bool minimized)
{
    // A minimised start with a tray does nothing here, so the window stays hidden.
    if (!minimized)
        m_window.show();
    else if (!m_tray)
        m_window.showMinimized();
    // In the tray: the window shows at the first click on the icon.
}

bool DesktopPresence::closesToTray() const
{
    return m_tray && settings::read(m_services, settings::CloseToTray);
}

void DesktopPresence::windowClosed()
{
    if (m_tray)
        m_tray->setVisible(false);
}

void DesktopPresence::showYourself()
{
    // Only the minimised bit is cleared; a maximised state stays.
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void DesktopPresence::toggleShown()
{
    // A window that is hidden or minimised is brought back; one on screen is hidden.
    if (m_window.isVisible() && !m_window.isMinimized())
        m_window.hide();
    else
        showYourself();
}

void DesktopPresence::setStartAtLogin(bool on)
{
    // The check mark is read back from the disk after both success and failure, so it always
    // matches the entry.
    const QString error = on ? autostart::turnOnForThisProgram() : autostart::turnOff();
    if (!error.isEmpty()) {
        m_services.ShowMessage(
            &m_window, on ? tr("Tavrin could not be set to start at login:\n%1").arg(error)
                          : tr("Tavrin could not be kept from starting at login:\n%1").arg(error));
    }
    // m_startAtLogin is null without a tray, yet this is still reached from the settings window.
    if (m_startAtLogin)
        m_startAtLogin->setChecked(autostart::isOn());
}
