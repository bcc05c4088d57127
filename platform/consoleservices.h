#pragma once

#include "platform/qtdesktopservices.h"

// The desktop services of a run without a window, under a QCoreApplication: no display, no
// session bus, nobody at the screen. Settings, the clock, the program's identity, its folders and
// event pumping are those of the window's services; what would show something or wait for a user
// answers at once instead, and there is no tray: a message goes to the standard error, a question
// is answered Cancel, a prompt gets the empty text, and there is no wait pointer. Nothing sounds,
// no notification shows and no browser starts: such a run is made by a timer, a script or a server,
// where a sound or a pop-up would come with nobody's window to explain it (and where there may be
// no sound device or session bus at all); what a run found is in its output and in the window's
// next start.
class ConsoleServices : public QtDesktopServices {
public:
    void OpenAddress(QWidget* window, const QString& verb, const QString& address,
                     int showState) override;
    void PlaySound(const QString& fileName) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    Answer AskRetryDiscardCancel(QWidget* parent, const QString& text) override;
    QString AskText(QWidget* parent, const QString& prompt, const QString& title,
                    const QString& def) override;
    void SetWaitPointer(bool on) override;
    void Notify(const QString& tag, const QString& summary, const QString& body,
                std::function<void()> onOpen) override;
    // No tray without a display.
    std::unique_ptr<TrayIcon> MakeTrayIcon() override;
};
