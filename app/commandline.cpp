/*
 * Reads the command line with QCommandLineParser and turns it into one Action, then prints the
 * answers that need no window. The constructor registers the program's options from one table
 * indexed by the Option enum. It also registers Qt's own options, hidden from help, so the parser
 * accepts them instead of calling them unknown. parse must come before answerText, answer, json
 * and minimized, since they read the parser's state and the program name and error it stored.
 */
#include "app/commandline.h"

#include "platform/qtdesktopservices.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// The options Qt's application objects take for themselves (QCoreApplication, QGuiApplication
// and its platforms, QApplication): accepted, not shown, left in argv for Qt.
const char* const kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "title",
    "icon",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
    "dialogs",
    "fontengine",
};
// Qt's flags take no value, unlike the options above.
const char* const kQtFlags[] = {"reverse", "widgetcount", "testability",
                                "sync",    "nograb",      "dograb"};

// The program's own options, in the order --help shows them.
enum Option { Help, Version, Minimized, RunAll, Json };
// The rows must stay in the order of the Option enum, because option() picks a row by the enum's
// value.
const QList<QCommandLineOption>& options()
{
    static const QList<QCommandLineOption> table{
        {{QStringLiteral("h"), QStringLiteral("help")},
         QStringLiteral("Shows this help and ends.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         QStringLiteral("Shows the version and ends.")},
        {QStringLiteral("minimized"),
         QStringLiteral("Starts with the window hidden in the tray, or minimised where the "
                        "desktop has no tray.")},
        {QStringLiteral("run-all"),
         QStringLiteral("Runs every search once without a window, saves the list, prints what "
                        "each search found and ends; tavrin(1) names its exit statuses.")},
        {QStringLiteral("json"),
         QStringLiteral("With --run-all: prints one JSON array instead of a line per search.")},
    };
    return table;
}

const QCommandLineOption& option(Option which)
{
    // For example, RunAll is 3, so it picks the fourth row, run-all.
    return options()[which];
}

} // namespace

CommandLine::CommandLine()
{
    // "-platform" is one option, as Qt reads it, not the letters p, l, a ...
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(
        QStringLiteral("Watches saved searches on the eBay marketplace: runs them, by hand or "
                       "every few minutes,\nand shows how many items each one finds."));
    m_parser.addOptions(options());
    for (const char* name : kQtOptionsWithValue) {
        // Giving the option a value name makes "-platform xcb" take xcb as its value instead of
        // leaving it as an unexpected positional argument.
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(qt);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(qt);
    }
}

CommandLine::Action CommandLine::parse(const QStringList& arguments)
{
    // value(0) gives an empty string for an empty list, and programName then falls back to its
    // fixed name.
    m_program = arguments.value(0);
    // Cleared so that an error from an earlier parse does not show after a good one.
    m_error.clear();
    // Fails on an unknown option or an option missing its value; the parser's own text becomes the
    // error.
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Action::UsageError;
    }
    // Help and Version are checked before the positional arguments, so "--help extra" prints help
    // instead of a usage error.
    if (m_parser.isSet(option(Help)))
        return Action::Help;
    if (m_parser.isSet(option(Version)))
        return Action::Version;
    if (!m_parser.positionalArguments().isEmpty()) {
        // Only the first unexpected argument is named.
        m_error = QStringLiteral("Unexpected argument '%1'.")
                      .arg(m_parser.positionalArguments().constFirst());
        return Action::UsageError;
    }
    // --run-all with --minimized is refused, and so is --json without --run-all; a plain start
    // opens the window.
    if (m_parser.isSet(option(RunAll))) {
        if (m_parser.isSet(option(Minimized))) {
            m_error = QStringLiteral("--minimized goes with the window, not with --run-all.");
            return Action::UsageError;
        }
        return Action::RunAll;
    }
    if (m_parser.isSet(option(Json))) {
        m_error = QStringLiteral("--json goes with --run-all.");
        return Action::UsageError;
    }
    return Action::OpenWindow;
}

bool CommandLine::json() const
{
    // These read the last parse; before any parse, both give false.
    return m_parser.isSet(option(Json));
}

bool CommandLine::minimized() const
{
    return m_parser.isSet(option(Minimized));
}

QString CommandLine::programName() const
{
    // fileName drops the folder, so "/usr/bin/x" gives "x"; an empty path, or one ending in a
    // slash, gives an empty name and the fallback.
    const QString name = QFileInfo(m_program).fileName();
    return name.isEmpty() ? QStringLiteral("tavrin") : name;
}

QString CommandLine::answerText(Action action) const
{
    switch (action) {
    case Action::Help:
        return m_parser.helpText() +
               QStringLiteral("\nQt's own options (-platform, -display, -style and the others) "
                              "are taken too.\nSee tavrin(1) for where the list of searches "
                              "and its history live.\n");
    case Action::Version: {
        const AppIdentity id = tavrinIdentity();
        // For example, major 1, minor 2 and revision 3 print as the title followed by " 1.2.3".
        return QStringLiteral("%1 %2.%3.%4\n")
            .arg(id.title)
            .arg(id.major)
            .arg(id.minor)
            .arg(id.revision);
    }
    case Action::UsageError:
        // %1 appears twice, and both places take the program's name.
        return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
            .arg(programName(), m_error);
    // These actions print nothing; they are listed so that the switch covers every enumerator, and
    // they fall through to the empty text.
    case Action::OpenWindow:
    case Action::RunAll:
        break;
    }
    return {};
}

int CommandLine::answer(Action action) const
{
    // The text is encoded for the local terminal, as the arguments were decoded.
    const QByteArray text = answerText(action).toLocal8Bit();
    const bool error = action == Action::UsageError;
    // The stream is flushed at once, so the text is out before the caller ends the program with
    // the returned status.
    std::fputs(text.constData(), error ? stderr : stdout);
    std::fflush(error ? stderr : stdout);
    return error ? UsageErrorStatus : 0;
}

QStringList CommandLine::arguments(int argc, char** argv)
{
    QStringList list;
    // Each argv entry is decoded in the locale's encoding, argv[0] included, because parse expects
    // the program's name first.
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}
