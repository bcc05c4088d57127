/*
 * Implements the recording DesktopServices double. Each call appends its name to log and stores
 * its arguments in the public list for that kind of call. Questions hand out scripted answers from
 * the front of their queue. Optional hooks run after the call is recorded, so a hook already sees
 * it in the lists. MakeTrayIcon hands ownership of a new icon to the caller and keeps only a
 * guarded pointer to it.
 */
#include "tests/support/fakedesktopservices.h"

#include "platform/qttrayicon.h"

#include <QCoreApplication>

namespace {
// For example, ("App", "Window", "Left") becomes "App/Window/Left".
QString settingKey(const QString& app, const QString& section, const QString& key)
{
    return app + u'/' + section + u'/' + key;
}
} // namespace

QString FakeDesktopServices::ReadSetting(const QString& app, const QString& section,
                                         const QString& key, const QString& def)
{
    // The read is logged even when the key is absent and def is returned.
    log << QStringLiteral("ReadSetting %1").arg(settingKey(app, section, key));
    return settings.value(settingKey(app, section, key), def);
}

void FakeDesktopServices::WriteSetting(const QString& app, const QString& section,
                                       const QString& key, const QString& value)
{
    log << QStringLiteral("WriteSetting %1=%2").arg(settingKey(app, section, key), value);
    // insert replaces any earlier value under the same key.
    settings.insert(settingKey(app, section, key), value);
}

void FakeDesktopServices::OpenAddress(QWidget* window, const QString& verb, const QString& address,
                                      int showState)
{
    log << QStringLiteral("OpenAddress %1").arg(address);
    opened.append({window, verb, address, showState});
}

void FakeDesktopServices::PlaySound(const QString& fileName)
{
    log << QStringLiteral("PlaySound %1").arg(fileName);
    sounds << fileName;
    if (onSound)
        onSound();
}

void FakeDesktopServices::ShowMessage(QWidget*, const QString& text)
{
    log << QStringLiteral("ShowMessage %1").arg(text);
    messages << text;
    if (onMessage)
        onMessage();
}

DesktopServices::Answer FakeDesktopServices::AskRetryDiscardCancel(QWidget*, const QString& text)
{
    log << QStringLiteral("AskRetryDiscardCancel %1").arg(text);
    questions << text;
    if (onQuestion)
        onQuestion();
    // takeFirst consumes the answer, so each scripted answer is used once, in order.
    return questionAnswers.isEmpty() ? Answer::Discard : questionAnswers.takeFirst();
}

QString FakeDesktopServices::AskText(QWidget*, const QString& prompt, const QString& title,
                                     const QString& def)
{
    log << QStringLiteral("AskText %1").arg(title);
    prompts.append({prompt, title, def});
    if (onAsk)
        onAsk();
    // Returns a null QString once the answers run out.
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

void FakeDesktopServices::PumpEvents()
{
    log << QStringLiteral("PumpEvents");
    // Counted before the Qt events and the hook run, so a hook sees its own pump included.
    ++pumps;
    if (processQtEvents)
        QCoreApplication::processEvents();
    if (onPump)
        onPump();
}

void FakeDesktopServices::SetWaitPointer(bool on)
{
    log << QStringLiteral("SetWaitPointer %1").arg(on ? 1 : 0);
    waitPointer << on;
}

QString FakeDesktopServices::CurrentTimeText()
{
    // Fixed text, never the clock, so the output of a test does not depend on when it runs.
    return timeText;
}

AppIdentity FakeDesktopServices::Identity()
{
    return identity;
}

QString FakeDesktopServices::DataDirectory()
{
    return dataDirectory.isEmpty() ? identity.directory : dataDirectory;
}

void FakeDesktopServices::Notify(const QString& tag, const QString& summary, const QString& body,
                                 std::function<void()> onOpen)
{
    log << QStringLiteral("Notify %1 %2: %3").arg(tag, summary, body);
    // onOpen is stored, not called; a test calls it to act as a click on the notification.
    notices.append({tag, summary, body, std::move(onOpen)});
}

std::unique_ptr<TrayIcon> FakeDesktopServices::MakeTrayIcon()
{
    // With no tray, both guarded pointers keep whatever they held before.
    if (!hasTray)
        return nullptr;
    if (realTray) {
        auto icon = std::make_unique<QtTrayIcon>();
        // tray and qtTray are QPointers, so they turn null once the program deletes the icon it
        // owns.
        qtTray = icon.get();
        return icon;
    }
    auto icon = std::make_unique<FakeTrayIcon>();
    tray = icon.get();
    return icon;
}
