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
const char* const kQtFlags[] = {"reverse", "widgetcount", "testability",
                                "sync",    "nograb",      "dograb"};

const QCommandLineOption& helpOption()
{
    static const QCommandLineOption option({QStringLiteral("h"), QStringLiteral("help")},
                                           QStringLiteral("Shows this help and ends."));
    return option;
}

const QCommandLineOption& versionOption()
{
    static const QCommandLineOption option({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Shows the version and ends."));
    return option;
}

const QCommandLineOption& minimizedOption()
{
    static const QCommandLineOption option(
        QStringLiteral("minimized"),
        QStringLiteral("Starts with the window hidden in the tray, or minimised where the "
                       "desktop has no tray."));
    return option;
}

const QCommandLineOption& runAllOption()
{
    static const QCommandLineOption option(
        QStringLiteral("run-all"),
        QStringLiteral("Runs every search once without a window, saves the list, prints what "
                       "each search found and ends; tavrin(1) names its exit statuses."));
    return option;
}

const QCommandLineOption& jsonOption()
{
    static const QCommandLineOption option(
        QStringLiteral("json"),
        QStringLiteral("With --run-all: prints one JSON array instead of a line per search."));
    return option;
}

} // namespace

CommandLine::CommandLine()
{
    // "-platform" is one option, as Qt reads it, not the letters p, l, a ...
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(
        QStringLiteral("Watches saved searches on the eBay marketplace: runs them, by hand or "
                       "every few minutes,\nand shows how many items each one finds."));
    m_parser.addOption(helpOption());
    m_parser.addOption(versionOption());
    m_parser.addOption(minimizedOption());
    m_parser.addOption(runAllOption());
    m_parser.addOption(jsonOption());
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
}

CommandLine::Action CommandLine::parse(const QStringList& arguments)
{
    m_program = arguments.value(0);
    m_error.clear();
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Action::UsageError;
    }
    if (m_parser.isSet(helpOption()))
        return Action::Help;
    if (m_parser.isSet(versionOption()))
        return Action::Version;
    if (!m_parser.positionalArguments().isEmpty()) {
        m_error = QStringLiteral("Unexpected argument '%1'.")
                      .arg(m_parser.positionalArguments().constFirst());
        return Action::UsageError;
    }
    if (m_parser.isSet(runAllOption())) {
        if (m_parser.isSet(minimizedOption())) {
            m_error = QStringLiteral("--minimized goes with the window, not with --run-all.");
            return Action::UsageError;
        }
        return Action::RunAll;
    }
    if (m_parser.isSet(jsonOption())) {
        m_error = QStringLiteral("--json goes with --run-all.");
        return Action::UsageError;
    }
    return Action::OpenWindow;
}

bool CommandLine::json() const
{
    return m_parser.isSet(jsonOption());
}

bool CommandLine::minimized() const
{
    return m_parser.isSet(minimizedOption());
}

QString CommandLine::programName() const
{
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
        return QStringLiteral("%1 %2.%3.%4\n")
            .arg(id.title)
            .arg(id.major)
            .arg(id.minor)
            .arg(id.revision);
    }
    case Action::UsageError:
        return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
            .arg(programName(), m_error);
    case Action::OpenWindow:
    case Action::RunAll:
        break;
    }
    return {};
}

int CommandLine::answer(Action action) const
{
    const QByteArray text = answerText(action).toLocal8Bit();
    const bool error = action == Action::UsageError;
    std::fputs(text.constData(), error ? stderr : stdout);
    std::fflush(error ? stderr : stdout);
    return error ? UsageErrorStatus : 0;
}

QStringList CommandLine::arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}
