#pragma once

#include <QObject>
#include <memory>
#include <optional>

class DesktopServices;
class QAction;
class QMenu;
class TrayIcon;
class frmMain;

// The program's place on the desktop beside its window: the icon in the tray with its menu and
// tooltip, the close box that only hides the window in the tray, start at login, the start hidden
// in the tray, and the window brought to the user when a second start asks for it.
class DesktopPresence : public QObject {
    Q_OBJECT

public:
    // Puts the icon in the tray where the desktop has one. The window owns this and outlives it.
    DesktopPresence(DesktopServices& services, frmMain& window);
    ~DesktopPresence() override;

    // The icon in the desktop's tray; none where the desktop has none.
    TrayIcon* tray() const { return m_tray.get(); }

    // Shows the window as the program starts: on the screen, or with minimized hidden in the tray
    // (minimised where the desktop has no tray).
    void showAtStart(bool minimized);
    // CloseToTray is on and there is a tray to close to.
    bool closesToTray() const;
    // The window has closed for good: its icon leaves the tray.
    void windowClosed();

public slots:
    // Brings the window to the user wherever it is: minimised, hidden or behind other windows.
    void showYourself();
    // A click on the tray icon: hides the window that is on the screen, else shows it.
    void toggleShown();
    // Writes or removes the autostart entry; a failure is told.
    void setStartAtLogin(bool on);
    // The tooltip follows the searches with new items and the countdown.
    void refresh();

private:
    void buildMenu();

    DesktopServices& m_services;
    frmMain& m_window;
    // The menu outlives the icon that shows it.
    QMenu* m_menu = nullptr;
    QAction* m_startAtLogin = nullptr;
    // Enabled only while there is something new to mark.
    QAction* m_markAllSeen = nullptr;
    std::unique_ptr<TrayIcon> m_tray;
    // Whether the icon shows the dot for new items; unset until the icon is first set.
    std::optional<bool> m_shown;
};
