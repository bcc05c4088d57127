#pragma once

#include "platform/desktopservices.h"

#include <memory>

class DesktopNotifier;

// The desktop services on Qt, libcanberra, D-Bus and the user's configuration directory.
class QtDesktopServices : public DesktopServices {
public:
    QtDesktopServices();
    ~QtDesktopServices() override;

    QString ReadSetting(const QString& app, const QString& section, const QString& key,
                        const QString& def) override;
    void WriteSetting(const QString& app, const QString& section, const QString& key,
                      const QString& value) override;
    void OpenAddress(QWidget* window, const QString& verb, const QString& address,
                     int showState) override;
    void PlaySound(const QString& fileName) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    Answer AskRetryDiscardCancel(QWidget* parent, const QString& text) override;
    QString AskText(QWidget* parent, const QString& prompt, const QString& title,
                    const QString& def) override;
    void PumpEvents() override;
    void SetWaitPointer(bool on) override;
    QString CurrentTimeText() override;
    AppIdentity Identity() override;
    QString DataDirectory() override;
    void Notify(const QString& tag, const QString& summary, const QString& body,
                std::function<void()> onOpen) override;
    // The real tray where the desktop has one (QSystemTrayIcon::isSystemTrayAvailable).
    std::unique_ptr<TrayIcon> MakeTrayIcon() override;

private:
    int m_waitDepth = 0;
    // Made at the first notification: start-up never waits for the session bus.
    std::unique_ptr<DesktopNotifier> m_notifier;
};

// The program's identity; the directory is the one that holds the running program, empty where
// it can't be named (locations::runningProgram()).
AppIdentity tavrinIdentity();

// The name of the program's desktop entry, which is also its icon's name.
QString tavrinDesktopId();
