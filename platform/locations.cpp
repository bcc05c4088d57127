#include "platform/locations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace locations {

QString sharedDataFolder(const QString& programDir)
{
    return QDir::cleanPath(programDir + QStringLiteral("/../share/tavrin"));
}

bool isWritableFolder(const QString& dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

bool takesNewFiles(const QString& dir)
{
    QFileInfo info(QDir::cleanPath(QDir(dir).absolutePath()));
    // Neither a file nor a dangling link stands in the way of the folders to be made.
    while (!info.exists() && !info.isSymLink() && !info.isRoot())
        info.setFile(info.absolutePath());
    return isWritableFolder(info.absoluteFilePath());
}

bool hasListFile(const QString& dir)
{
    const QFileInfo list(QDir(dir).filePath(QStringLiteral("search.txt")));
    return (list.exists() || list.isSymLink()) && !list.isDir();
}

QString historyFile(const QString& listFile)
{
    const QString folder = QFileInfo(listFile).absolutePath();
    return QDir(takesNewFiles(folder) ? folder : stateFolder())
        .filePath(QStringLiteral("history.sqlite"));
}

QString userDataFolder(const QString& programDir, bool programDirWritable,
                       const QString& userDataHome)
{
    if (programDirWritable && !QFileInfo(sharedDataFolder(programDir)).isDir())
        return programDir;
    return QDir::cleanPath(userDataHome + QStringLiteral("/Tavrin"));
}

namespace {
QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString set = qEnvironmentVariable(variable);
    // The XDG rules take only absolute paths; anything else is as if unset.
    const QString base = !set.isEmpty() && QDir::isAbsolutePath(set) ? set : fallback;
    return base.isEmpty() ? QString() : QDir::cleanPath(base + QStringLiteral("/Tavrin"));
}
} // namespace

QString stateFolder()
{
    // Qt 6.4 has no state location; in QStandardPaths' test mode the fallback moves aside as
    // Qt's own locations do, so that tests never write into the user's state.
    const QString fallback = QStandardPaths::isTestModeEnabled()
                                 ? QDir::homePath() + QStringLiteral("/.qttest/state")
                                 : QDir::homePath() + QStringLiteral("/.local/state");
    return xdgFolder("XDG_STATE_HOME", fallback);
}

QString runtimeFolder()
{
    const QString runtime = xdgFolder("XDG_RUNTIME_DIR", QString());
    return runtime.isEmpty() ? stateFolder() : runtime;
}

QString soundFile(const QString& name, const QString& currentDir, const QString& programDir)
{
    for (const QString& folder : {currentDir, programDir, sharedDataFolder(programDir)}) {
        const QString path = QDir(folder).absoluteFilePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString helpPage(const QString& programDir)
{
    for (const QString& folder : {programDir, sharedDataFolder(programDir)}) {
        const QString path = QDir(folder).absoluteFilePath(QStringLiteral("help.html"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace locations
