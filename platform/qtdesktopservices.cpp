#include "platform/qtdesktopservices.h"

#include "platform/soundplayer.h"
#include "platform/timetext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

namespace {

// Settings live per user under the application's name: ~/.config/<app>/<app>.conf.
QString settingsKey(const QString& section, const QString& key)
{
    return section + u'/' + key;
}

} // namespace

AppIdentity tavrinIdentity()
{
    return {QStringLiteral("Tavrin"), TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR,
            TAVRIN_VERSION_PATCH, QCoreApplication::applicationDirPath()};
}

QString QtDesktopServices::ReadSetting(const QString& app, const QString& section,
                                       const QString& key, const QString& def)
{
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
    if (soundplayer::playFile(QDir::current().absoluteFilePath(fileName)))
        return;
    if (soundplayer::playThemeSound("bell"))
        return;
    QApplication::beep();
}

void QtDesktopServices::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, Identity().title, text, QMessageBox::Ok, parent);
    box.exec();
}

QString QtDesktopServices::AskText(QWidget* parent, const QString& prompt, const QString& title,
                                   const QString& def)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, def, &ok);
    return ok ? answer : QString();
}

void QtDesktopServices::PumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtDesktopServices::SetWaitPointer(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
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
