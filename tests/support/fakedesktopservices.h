#pragma once

#include "platform/desktopservices.h"
#include "tests/support/faketrayicon.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <functional>

// Records every call and answers as the test scripts it.
class FakeDesktopServices : public DesktopServices {
public:
    struct OpenRequest {
        QWidget* window;
        QString verb;
        QString address;
        int showState;
    };
    struct Notice {
        QString tag;
        QString summary;
        QString body;
        std::function<void()> onOpen;
    };
    struct Prompt {
        QString prompt;
        QString title;
        QString def;
    };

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
    std::unique_ptr<TrayIcon> MakeTrayIcon() override;

    // Keyed "app/section/key".
    QMap<QString, QString> settings;
    QList<OpenRequest> opened;
    QStringList sounds;
    QStringList messages;
    QList<Prompt> prompts;
    // The texts of the Retry/Discard/Cancel questions, and the answers handed out first to last;
    // Discard once they run out, the answer that lets a window close as it always did.
    QStringList questions;
    QList<Answer> questionAnswers;
    // Answers handed out by AskText, first to last; the empty text once they run out.
    QStringList answers;
    int pumps = 0;
    QList<bool> waitPointer;
    QString timeText = QStringLiteral("12/12/26 10:00:00 PM");
    AppIdentity identity{QStringLiteral("Tavrin"), 2, 0, 51, QString()};
    // The folder of the user's data; the program's folder (identity.directory) when empty.
    QString dataDirectory;
    QList<Notice> notices;
    // Whether the desktop has a tray (none unless a test says so), and the icon made last.
    bool hasTray = false;
    QPointer<FakeTrayIcon> tray;
    // With realTray the desktop's tray gets the program's own icon, which is made last here.
    bool realTray = false;
    QPointer<TrayIcon> qtTray;
    // Every call in order, by name ("PumpEvents", "PlaySound SOUND.WAV", ...).
    QStringList log;

    // Runs inside PumpEvents (and inside PlaySound, ShowMessage, AskText and
    // AskRetryDiscardCancel when set), so a test
    // can make something happen at an exact point of a long operation.
    std::function<void()> onPump;
    std::function<void()> onSound;
    std::function<void()> onMessage;
    std::function<void()> onAsk;
    std::function<void()> onQuestion;
    // When set, PumpEvents also handles the pending Qt events.
    bool processQtEvents = false;
};
