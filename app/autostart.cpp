/*
 * Writes, detects and removes an XDG autostart entry for the program. entryPath picks the folder
 * and entryText builds the entry, with execArgument quoting the path for Exec and escapedString
 * applying the string escapes to each value. turnOn writes the entry through QSaveFile, turnOff
 * deletes it, and isOn only checks that the file exists. Failures come back as text, and success
 * as the empty string.
 */
#include "app/autostart.h"

#include "platform/locations.h"
#include "platform/qtdesktopservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace autostart {

namespace {

// A desktop entry's string value: backslash and the control characters as escapes.
QString escapedString(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Only backslash, newline, tab and carriage return are escaped; every other character is
    // copied unchanged, so "a\b" becomes "a\\b".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and
    // ~/.config is used instead.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + tavrinDesktopId() + QStringLiteral(".desktop");
}

QString execArgument(const QString& programPath)
{
    // Characters that make the desktop split or interpret an argument: such a path goes in
    // double quotes, inside which ", `, $ and \ take a backslash. A % is a field code anywhere.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Quoting is decided once for the whole path: a single reserved character, such as a space,
    // quotes all of it.
    const bool quote = std::any_of(programPath.begin(), programPath.end(),
                                   [](QChar c) { return reserved.contains(c); });
    QString arg;
    for (const QChar c : programPath) {
        // A % is doubled whether or not the path is quoted, so "/opt/x%" becomes "/opt/x%%".
        if (c == u'%')
            arg += QLatin1String("%%");
        else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            arg += u'\\' + QString(c);
        else
            arg += c;
    }
    // For example, "/home/u/my app" gives "/home/u/my app" wrapped in double quotes, while
    // "/home/u/app" stays bare.
    if (quote)
        arg = u'"' + arg + u'"';
    // The string escapes come on top of the quoting: a backslash in a quoted path is four.
    return escapedString(arg);
}

QString entryText(const QString& programPath)
{
    // Exec gets the quoted argument with --minimized after it. TryExec gets the plain path with
    // only the string escapes, because it holds a file path, not a command line.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tavrin\n"
                          "Comment=Watch saved eBay searches from the tray\n"
                          "Exec=%1 --minimized\n"
                          "TryExec=%2\n"
                          "Icon=%3\n"
                          "Terminal=false\n")
        .arg(execArgument(programPath), escapedString(programPath), tavrinDesktopId());
}

bool isOn()
{
    // Only the presence of the file is checked; an entry naming another program still counts as
    // on.
    return QFileInfo::exists(entryPath());
}

QString turnOn(const QString& programPath)
{
    if (programPath.isEmpty())
        return QStringLiteral("the program's own file can't be named");
    if (!QDir::isAbsolutePath(programPath))
        return QStringLiteral("the program's path %1 is not absolute").arg(programPath);
    const QString path = entryPath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("the folder %1 could not be made")
            .arg(QDir::toNativeSeparators(QFileInfo(path).path()));
    // QSaveFile writes to a temporary file and replaces the entry only at commit, so a failed
    // write leaves any earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(programPath).toUtf8()) < 0 ||
        !file.commit())
        return file.errorString();
    return {};
}

QString turnOnForThisProgram()
{
    const locations::ProgramFile& program = locations::runningProgram();
    // runningProgram gives either a file or a problem text; with no file, that problem becomes the
    // failure text, and nothing is written.
    return program.file.isEmpty() ? program.problem : turnOn(program.file);
}

QString turnOff()
{
    QFile file(entryPath());
    // An entry that is already absent counts as success.
    if (!file.exists() || file.remove())
        return {};
    return file.errorString();
}

} // namespace autostart
