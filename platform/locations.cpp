#include "platform/locations.h"

#include <QDir>
#include <QFileInfo>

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
    return xdgFolder("XDG_STATE_HOME", QDir::homePath() + QStringLiteral("/.local/state"));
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

} // namespace locations
