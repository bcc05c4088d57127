#pragma once

#include "platform/trayicon.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// The program's title, version and the directory that holds it.
struct AppIdentity {
    QString title;
    int major = 0;
    int minor = 0;
    int revision = 0;
    QString directory;
};

// Show-states handed along with a request to open an address.
enum ShowState : int { SW_HIDE = 0, SW_SHOWNORMAL = 1 };

// Everything the program asks of the desktop besides windows and controls. Windows receive one
// of these in their constructor; tests hand them a recording fake.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The stored text of application/section/key in the per-user settings, or def when absent.
    virtual QString ReadSetting(const QString& app, const QString& section, const QString& key,
                                const QString& def) = 0;
    // Stores the value for the user; a failure is ignored.
    virtual void WriteSetting(const QString& app, const QString& section, const QString& key,
                              const QString& value) = 0;

    // Opens the address in the user's web browser. The outcome is never examined.
    virtual void OpenAddress(QWidget* window, const QString& verb, const QString& address,
                             int showState) = 0;

    // Plays a sound file named without a directory, looked up from the current directory, and
    // returns when it has finished; falls back to the desktop's default sound.
    virtual void PlaySound(const QString& fileName) = 0;

    // A modal box titled with the application's title, one OK button and no icon.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // A modal box titled like ShowMessage, no icon, with the buttons Retry, Discard and Cancel;
    // Escape and the box's close box answer Cancel.
    enum class Answer { Retry, Discard, Cancel };
    virtual Answer AskRetryDiscardCancel(QWidget* parent, const QString& text) = 0;
    // A modal one-line prompt with OK and Cancel; the empty text on Cancel.
    virtual QString AskText(QWidget* parent, const QString& prompt, const QString& title,
                            const QString& def) = 0;

    // Handles every pending window event (painting, input, timer ticks) before returning.
    virtual void PumpEvents() = 0;
    // The hourglass over all the program's windows while on.
    virtual void SetWaitPointer(bool on) = 0;
    // The local date and time as the user's locale writes them (the date alone at midnight).
    virtual QString CurrentTimeText() = 0;
    virtual AppIdentity Identity() = 0;

    // The folder that holds the user's data: the program's own folder for a copy kept in a
    // folder of the user's, else the user's data folder (platform/locations.h). The search list
    // goes there unless one already stands beside the program.
    virtual QString DataDirectory() = 0;
    // Posts a desktop notification that replaces the one posted before under the same tag; onOpen
    // runs when the user picks the notification or its "Open" action. Without a notification
    // service nothing shows and nothing fails.
    virtual void Notify(const QString& tag, const QString& summary, const QString& body,
                        std::function<void()> onOpen) = 0;
    // A new icon in the desktop's tray, not yet shown; none where the desktop has no tray.
    virtual std::unique_ptr<TrayIcon> MakeTrayIcon() { return nullptr; }
};
