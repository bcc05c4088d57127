#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Points XDG_RUNTIME_DIR and XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_STATE_HOME (and, with home,
// HOME) at folders of a user of the test's own for the rest of the process, so that neither the
// test nor the programs it starts reach the real user's runtime, autostart or data folders. From
// initMain(): the application object looks for a runtime folder as it is made.
inline void useUserOfTheTestsOwn(bool home = false)
{
    static QTemporaryDir user;
    const QString runtime = user.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    for (const char* name : {"config", "data", "state"}) {
        QDir().mkpath(user.filePath(name));
        qputenv((QByteArray("XDG_") + QByteArray(name).toUpper() + "_HOME").constData(),
                user.filePath(name).toLocal8Bit());
    }
    if (home)
        qputenv("HOME", user.path().toLocal8Bit());
}
