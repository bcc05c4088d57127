/*
 * Works out the running program's own file and folder and, from them and the XDG environment,
 * where shared files, the user's list, its history, state and runtime files, sounds and help live.
 * runningProgram reads /proc/self/exe once into a static. sharedDataFolder derives the installed
 * layout from the program folder, and userDataFolder, soundFile and helpPage consult it after or
 * instead of that folder. takesNewFiles and isWritableFolder decide whether a folder can hold
 * files. historyFile falls back to stateFolder, and runtimeFolder does too; both are built by
 * xdgFolder.
 */
#include "platform/locations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace locations {

namespace {

ProgramFile readProgramFile()
{
    ProgramFile program;
    QByteArray target(512, Qt::Uninitialized);
    // readlink neither terminates the text nor reports a cut, so a result that fills the buffer is
    // retried with twice the room (512, then 1024, and so on) until n is less than the size.
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), size_t(target.size()));
        if (n < 0) {
            program.problem = QStringLiteral("the program's own file can't be found (%1)")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return program;
        }
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);
    }
    // A program file replaced since the start (an upgrade) is named by its old path so marked.
    const QByteArray deleted = " (deleted)";
    // Chopped only when the marked name names no file, so a program whose real name ends in "
    // (deleted)" keeps its name.
    if (target.endsWith(deleted) && ::access(target.constData(), F_OK) != 0)
        target.chop(deleted.size());
    // Only a name that comes back as the same bytes names the same file.
    const auto text = [](const QByteArray& bytes) {
        const QString name = QFile::decodeName(bytes);
        // A name that doesn't encode back to the same bytes would point at some other file, so it
        // gives the empty text, as a relative path does.
        return bytes.startsWith('/') && QFile::encodeName(name) == bytes ? name : QString();
    };
    // Everything before the last slash, but at least one byte: for "/tavrin" the slash is at 0, so
    // left(1) gives "/".
    const QByteArray folder = target.left(qMax(qsizetype(1), target.lastIndexOf('/')));
    program.folder = text(folder);
    // The file is decoded only when the folder was, so an undecodable folder leaves both empty and
    // reports the folder's problem.
    program.file = program.folder.isEmpty() ? QString() : text(target);
    if (program.folder.isEmpty())
        program.problem =
            QStringLiteral("the program's folder has a name that isn't valid UTF-8 (%1)")
                .arg(QFile::decodeName(folder));
    else if (program.file.isEmpty())
        program.problem =
            QStringLiteral("the program's file has a name that isn't valid UTF-8 (%1)")
                .arg(QFile::decodeName(target));
    return program;
}

} // namespace

const ProgramFile& runningProgram()
{
    // A function-local static, so it is read once at the first call and a later move or
    // replacement of the file doesn't show.
    static const ProgramFile program = readProgramFile();
    return program;
}

QString sharedDataFolder(const QString& programDir)
{
    if (programDir.isEmpty())
        return {};
    // cleanPath folds the "..": "/usr/bin" gives "/usr/share/tavrin".
    return QDir::cleanPath(programDir + QStringLiteral("/../share/tavrin"));
}

bool isWritableFolder(const QString& dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

bool takesNewFiles(const QString& dir)
{
    // Made absolute against the current folder and cleaned first, so "a/../b" climbs from
    // <current>/b.
    QFileInfo info(QDir::cleanPath(QDir(dir).absolutePath()));
    // Neither a file nor a dangling link stands in the way of the folders to be made.
    while (!info.exists() && !info.isSymLink() && !info.isRoot())
        info.setFile(info.absolutePath());
    return isWritableFolder(info.absoluteFilePath());
}

bool hasListFile(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    const QFileInfo list(QDir(dir).filePath(QStringLiteral("search.txt")));
    // A dangling link counts as a list too.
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
    // A writable program folder with share/tavrin beside it belongs to an installed program, so
    // the list goes to the user's data folder.
    if (!programDir.isEmpty() && programDirWritable &&
        !QFileInfo(sharedDataFolder(programDir)).isDir())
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
    // No fallback here: an unset or relative XDG_RUNTIME_DIR gives the empty text and then the
    // state folder.
    const QString runtime = xdgFolder("XDG_RUNTIME_DIR", QString());
    return runtime.isEmpty() ? stateFolder() : runtime;
}

QString soundFile(const QString& name, const QString& currentDir, const QString& programDir)
{
    // The first regular file wins, in the order current folder, program folder, shared folder. An
    // empty program folder also empties the shared one, so both are skipped.
    for (const QString& folder : {currentDir, programDir, sharedDataFolder(programDir)}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).absoluteFilePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString helpPage(const QString& programDir)
{
    // The copy beside the program comes before the shared one; the first regular file wins.
    for (const QString& folder : {programDir, sharedDataFolder(programDir)}) {
        const QString path = QDir(folder).absoluteFilePath(QStringLiteral("help.html"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace locations
