/*
 * Implements DesktopServices with Qt: settings through QSettings, dialogs through QMessageBox and
 * QInputDialog, addresses through QDesktopServices, and sounds through soundplayer, with locations
 * finding the file. Notifications go through a DesktopNotifier made on first use. Identity comes
 * from tavrinIdentity, whose folder, taken from locations::runningProgram, feeds PlaySound and
 * DataDirectory. The wait pointer keeps a count so that calls turning it off can't outnumber calls
 * turning it on.
 */
#include "platform/qtdesktopservices.h"

#include "platform/desktopnotifier.h"
#include "platform/locations.h"
#include "platform/qttrayicon.h"
#include "platform/soundplayer.h"
#include "platform/timetext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Settings live per user under the application's name: ~/.config/<app>/<app>.conf.
QString settingsKey(const QString& section, const QString& key)
{
    // The slash makes the section a QSettings group: section "Window" and key "Left" are stored as
    // Left under [Window].
    return section + u'/' + key;
}

} // namespace

AppIdentity tavrinIdentity()
{
    return {QStringLiteral("Tavrin"), TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR,
            TAVRIN_VERSION_PATCH, locations::runningProgram().folder};
}

QString tavrinDesktopId()
{
    return QStringLiteral(TAVRIN_DESKTOP_ID);
}

QtDesktopServices::QtDesktopServices() = default;
QtDesktopServices::~QtDesktopServices() = default;

QString QtDesktopServices::ReadSetting(const QString& app, const QString& section,
                                       const QString& key, const QString& def)
{
    // A fresh QSettings on each call, with both organisation and application named app, so every
    // app name has its own file.
    QSettings settings(app, app);
    return settings.value(settingsKey(section, key), def).toString();
}

void QtDesktopServices::WriteSetting(const QString& app, const QString& section, const QString& key,
                                     const QString& value)
{
    QSettings settings(app, app);
    settings.setValue(settingsKey(section, key), value);
}

void QtDesktopServices::OpenAddress(QWidget*, const QString&, const QString& address, int)
{
    // The address goes to the browser as the program built it; Qt only percent-encodes what a
    // URL may not hold literally.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void QtDesktopServices::PlaySound(const QString& fileName)
{
    const QString path = locations::soundFile(fileName, QDir::currentPath(), Identity().directory);
    // A file that is missing, isn't a readable WAV or fails to play falls through to the theme's
    // bell, and then to Qt's beep.
    if (!path.isEmpty() && soundplayer::playFile(path))
        return;
    if (soundplayer::playThemeSound("bell"))
        return;
    QApplication::beep();
}

void QtDesktopServices::ShowMessage(QWidget* parent, const QString& text)
{
    // exec blocks in a local event loop until the box is closed.
    QMessageBox box(QMessageBox::NoIcon, Identity().title, text, QMessageBox::Ok, parent);
    box.exec();
}

DesktopServices::Answer QtDesktopServices::AskRetryDiscardCancel(QWidget* parent,
                                                                 const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, Identity().title, text,
                    QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // The desktop's theme may word the buttons its own way; these are the words the text uses.
    box.button(QMessageBox::Retry)->setText(QStringLiteral("Retry"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Discard"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    // Enter picks Retry, and Escape or the close box picks Cancel.
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Anything but Retry or Discard, including a box closed without a button, counts as Cancel.
    if (box.clickedButton() == box.button(QMessageBox::Retry))
        return Answer::Retry;
    if (box.clickedButton() == box.button(QMessageBox::Discard))
        return Answer::Discard;
    return Answer::Cancel;
}

QString QtDesktopServices::AskText(QWidget* parent, const QString& prompt, const QString& title,
                                   const QString& def)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, def, &ok);
    // Cancel gives the empty text, and so does OK on an empty field; the caller can't tell the two
    // apart.
    return ok ? answer : QString();
}

void QtDesktopServices::PumpEvents()
{
    // AllEvents includes user input, so handlers for clicks and keys can run in the middle of the
    // caller's work.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtDesktopServices::SetWaitPointer(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Qt stacks override cursors, and the count pairs each restore with a set. An off with
        // nothing on is ignored: on, on, off, off, off restores twice.
        ++m_waitDepth;
    } else if (m_waitDepth > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitDepth;
    }
}

QString QtDesktopServices::CurrentTimeText()
{
    return localDateTimeText(QDateTime::currentDateTime(), QLocale());
}

AppIdentity QtDesktopServices::Identity()
{
    return tavrinIdentity();
}

QString QtDesktopServices::DataDirectory()
{
    // Empty when the program's folder can't be named; userDataFolder then gives the user's data
    // folder.
    const QString programDir = Identity().directory;
    return locations::userDataFolder(
        programDir, locations::isWritableFolder(programDir),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

void QtDesktopServices::Notify(const QString& tag, const QString& summary, const QString& body,
                               std::function<void()> onOpen)
{
    // The session bus is first asked for here. The notifier has no parent and lives as long as
    // these services.
    if (!m_notifier)
        m_notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(),
                                                       Identity().title, tavrinDesktopId());
    m_notifier->notify(tag, summary, body, std::move(onOpen));
}

std::unique_ptr<TrayIcon> QtDesktopServices::MakeTrayIcon()
{
    // Without a tray the caller gets null, as the base class's default gives.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<QtTrayIcon>();
}
