/*
 * Checks how program arguments become an action. In process, each row's arguments go to
 * CommandLine::parse() behind the program name, as argv would hold them; the returned Action is
 * compared, and answerText() and minimized() are read after that parse. A separate test starts the
 * built program with no display and matches its standard output, standard error and exit status
 * against patterns. That shows that help, version and usage errors are answered without any
 * window. Each test takes its rows from the _data function of the same name through QFETCH.
 */
#include "app/commandline.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using Action = CommandLine::Action;
// Registers Action with Qt's meta-type system, which addColumn<Action> and QFETCH need to carry it
// in a test row.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void minimized_data();
    void minimized();
};

void TestCommandLine::actions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    // Only the program name is given, so parse() falls through to OpenWindow.
    QTest::newRow("nothing opens the window") << QStringList{} << Action::OpenWindow;
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help;
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help;
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version;
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version;
    // Qt's own options are passed over together with their values, so the -h after "-platform xcb"
    // is still read as help.
    QTest::newRow("help after a Qt option")
        << QStringList{"-platform", "xcb", "-h"} << Action::Help;
    QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << Action::UsageError;
    QTest::newRow("an unknown letter") << QStringList{"-x"} << Action::UsageError;
    // An error anywhere wins over a good option: "--help --frobnicate" gives UsageError, not Help.
    QTest::newRow("a bad option spoils a good one")
        << QStringList{"--help", "--frobnicate"} << Action::UsageError;
    // A bare argument such as a file name is a usage error, since the program takes none.
    QTest::newRow("an argument") << QStringList{"search.txt"} << Action::UsageError;
    QTest::newRow("--run-all") << QStringList{"--run-all"} << Action::RunAll;
    // --json is accepted before --run-all as well as after it.
    QTest::newRow("--run-all --json") << QStringList{"--json", "--run-all"} << Action::RunAll;
    QTest::newRow("--json alone") << QStringList{"--json"} << Action::UsageError;
    QTest::newRow("--run-all has no window to minimise")
        << QStringList{"--run-all", "--minimized"} << Action::UsageError;
    QTest::newRow("--run-all with an argument")
        << QStringList{"--run-all", "search.txt"} << Action::UsageError;
    // A Qt option that needs a value must have one; "-platform" as the last argument is an error
    // rather than an open window.
    QTest::newRow("a Qt option without its value")
        << QStringList{"-platform"} << Action::UsageError;
    // Qt's own, as Qt's application objects read them.
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << Action::OpenWindow;
    QTest::newRow("--platform") << QStringList{"--platform", "offscreen"} << Action::OpenWindow;
    QTest::newRow("-display") << QStringList{"-display", ":1"} << Action::OpenWindow;
    // The value can come after an equals sign, as here, or as the next argument, as in the row
    // below.
    QTest::newRow("-style=") << QStringList{"-style=fusion"} << Action::OpenWindow;
    QTest::newRow("-style") << QStringList{"-style", "fusion"} << Action::OpenWindow;
    QTest::newRow("-stylesheet") << QStringList{"-stylesheet", "a.qss"} << Action::OpenWindow;
    // -session with its value must still open the window, since it is a Qt option and not the
    // program's own.
    QTest::newRow("-session from the session manager")
        << QStringList{"-session", "10abc_1"} << Action::OpenWindow;
    QTest::newRow("window geometry and title")
        << QStringList{"-qwindowgeometry", "600x500+0+0", "-qwindowtitle", "T",
                       "-geometry",        "600x500"}
        << Action::OpenWindow;
    QTest::newRow("-reverse and -widgetcount")
        << QStringList{"-reverse", "-widgetcount"} << Action::OpenWindow;
    QTest::newRow("-platformtheme, -platformpluginpath, -plugin")
        << QStringList{"-platformtheme", "gtk3", "-platformpluginpath", "/p", "-plugin", "x"}
        << Action::OpenWindow;
}

void TestCommandLine::actions()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    CommandLine line;
    QCOMPARE(line.parse(QStringList{"tavrin"} + arguments), action);
    // Only usage errors have their text checked: it starts with the program name and points the
    // user at --help.
    if (action == Action::UsageError) {
        const QString text = line.answerText(action);
        QVERIFY2(text.startsWith("tavrin: ") && text.contains("Try 'tavrin --help'"),
                 qPrintable(text));
    }
}

void TestCommandLine::minimized_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("without") << QStringList{} << Action::OpenWindow << false;
    QTest::newRow("--minimized") << QStringList{"--minimized"} << Action::OpenWindow << true;
    QTest::newRow("-minimized, as Qt reads its own")
        << QStringList{"-minimized"} << Action::OpenWindow << true;
    QTest::newRow("after a Qt option")
        << QStringList{"-platform", "offscreen", "--minimized"} << Action::OpenWindow << true;
    // Help is the action, yet minimized() still reports true, so the flag is recorded even when
    // another action wins.
    QTest::newRow("help wins") << QStringList{"--minimized", "--help"} << Action::Help << true;
    // "--minimized=yes" is refused because the option takes no value.
    QTest::newRow("it takes no value")
        << QStringList{"--minimized=yes"} << Action::UsageError << false;
    QTest::newRow("an unknown option beside it")
        << QStringList{"--minimized", "--frobnicate"} << Action::UsageError << false;
}

void TestCommandLine::minimized()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, minimized);
    CommandLine line;
    QCOMPARE(line.parse(QStringList{"tavrin"} + arguments), action);
    // After a usage error minimized() is not compared, so the bool in those rows is never checked.
    if (action != Action::UsageError)
        QCOMPARE(line.minimized(), minimized);
    // Whatever the row's arguments are, the help text must list --minimized.
    QVERIFY(line.answerText(Action::Help).contains("--minimized"));
}

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Both out and err hold regular expressions, and "^$" demands an empty stream.
    QTest::addColumn<QString>("out"); // a pattern
    QTest::addColumn<QString>("err");
    // "(?s)" lets ".*" cross line ends, so the pattern checks that the option names appear in this
    // order across the whole help text.
    QTest::newRow("--help") << QStringList{"--help"} << 0
                            << "(?s)^Usage: \\S*tavrin \\[options\\]\\n.*-h, --help.*"
                               "-v, --version.*--run-all.*--json.*-platform, -display, -style"
                            << "^$";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "^Tavrin 2\\.0\\.51\\n$"
                               << "^$";
    // Usage errors end with status 2; help and version end with 0.
    QTest::newRow("a bad option") << QStringList{"--frobnicate"} << 2 << "^$"
                                  << "^tavrin: Unknown option 'frobnicate'\\.\\n"
                                     "Try 'tavrin --help' for more information\\.\\n$";
    QTest::newRow("--json without --run-all") << QStringList{"--json"} << 2 << "^$"
                                              << "^tavrin: --json goes with --run-all\\.\\n";
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // No display of any kind, and Qt left to look for one: a window would fail to start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these three removed, no platform is chosen for Qt and there is no display to reach, so
    // a clean exit with the expected text shows that the answer came without a GUI.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    program.setProcessEnvironment(env);
    program.start(TAVRIN_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(60000));
    const QString gotOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString gotErr = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(QRegularExpression(out).match(gotOut).hasMatch(), qPrintable(gotOut));
    QVERIFY2(QRegularExpression(err).match(gotErr).hasMatch(), qPrintable(gotErr));
    // The status is compared after the output patterns, so a wrong answer is reported with its
    // text first.
    QCOMPARE(program.exitCode(), status);
}

// The test itself needs no GUI application object, since its in-process rows only parse arguments.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
