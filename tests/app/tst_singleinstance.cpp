/*
 * Tests the rule of one holder per search list. A ListLock resolves a list's path through links,
 * dot segments and folders not made yet to one lock file in the state folder. Its tryLock answers
 * Taken, Held or Unavailable and records who holds the list, and ShowRequests listens on the
 * holder's socket for askToShow. Start wraps a QProcess and keeps its output across reads; Folders
 * and LinkedHome build the program folders and environments those starts use. The child starts
 * check that a second window start shows the first and ends, that a window start waits for a run
 * without a window, and that a second --run-all ends with an error.
 */
#include "app/singleinstance.h"

#include "tests/support/filefaults.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testuser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace singleinstance;

namespace {

using Claim = ListLock::Claim;

// A start of the child (or of the program) over a program folder, its output gathered.
struct Start {
    // Everything read so far from each stream; says() searches these totals, so a message split
    // across two reads is still found.
    QProcess process;
    QByteArray out;
    QByteArray err;

    // A child still running when its Start goes away is killed and waited for, up to ten seconds,
    // so no start outlives its test row.
    ~Start()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool start(const QString& program, const QStringList& arguments = {})
    {
        // Runs in the child before the program starts: the kernel sends the child SIGKILL when its
        // parent dies, so a crashed test leaves no starts running.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(program, arguments);
        return process.waitForStarted(30000);
    }
    void gather()
    {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }
    // Waits until the output holds the text; false when the process ended first. The deadline
    // only keeps a broken build from hanging the test.
    bool says(const QByteArray& text, bool onStderr = false)
    {
        const QDeadlineTimer deadline(60000);
        for (;;) {
            // Output is read before the process state is checked, so text written just before the
            // process exits still counts.
            gather();
            if ((onStderr ? err : out).contains(text))
                return true;
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            // Blocks for at most 50 ms, so the deadline and the end of the process are checked
            // again soon even when nothing is written.
            process.waitForReadyRead(50);
        }
    }
    bool endedWell()
    {
        // waitForFinished() says false for a process that has already ended.
        const bool ended =
            process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        gather();
        // True only for a normal exit with code 0; output is gathered either way, so a failing
        // check can print what the start wrote to stderr.
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

// A program folder with a list in it, and the runtime folder the starts share.
struct Folders {
    QTemporaryDir dir;
    QString program() const { return dir.filePath("program"); }
    QString list() const { return dir.filePath("program/search.txt"); }
    // Makes the program folder and writes a four-line list with CRLF line ends into it;
    // secondStartShowsTheFirstAndEnds later puts a copy of the program beside that list.
    Folders()
    {
        QDir().mkpath(program());
        filefaults::writeFile(list(), "Coins\r\nNew\r\nNew\r\nhttp://127.0.0.1:9/coins\r\n");
    }
};

// A user whose home folder is reached through a link, with an installed program (its list goes
// into the data folder, not made yet) and a runtime folder that a start may be given or not.
struct LinkedHome {
    QTemporaryDir dir;
    QString problem;

    // A step that fails leaves a message in problem instead of stopping, and
    // onePerListWhateverTheEnvironment checks that problem is empty before it goes on.
    LinkedHome()
    {
        for (const char* folder :
             {"real-home", "usr/bin", "usr/share/tavrin", "usr/lib/tavrin", "runtime"})
            QDir().mkpath(dir.filePath(folder));
        // The runtime folder is open to its owner only.
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString plugin = QStringLiteral(TAVRIN_FETCH_PLUGIN);
        // home is a link to real-home, so every path built from HOME goes through a link; the
        // program is copied with its permissions so it stays runnable, and the fetch plugin keeps
        // its file name under usr/lib.
        if (!QFile::link(dir.filePath("real-home"), home()) ||
            !QFile::copy(TAVRIN_PROGRAM, program()) ||
            !QFile::setPermissions(program(), QFile::permissions(TAVRIN_PROGRAM)) ||
            !QFile::copy(plugin, dir.filePath("usr/lib/tavrin/") + QFileInfo(plugin).fileName()))
            problem = "the user's folders could not be made";
    }
    QString home() const { return dir.filePath("home"); }
    QString bin() const { return dir.filePath("usr/bin"); }
    QString program() const { return bin() + "/tavrin"; }
    // The default data folder under HOME, which applies because environment() removes
    // XDG_DATA_HOME; nothing makes it until writeList or the program does.
    QString list() const { return home() + "/.local/share/Tavrin/search.txt"; }
    bool writeList(const QByteArray& bytes) const
    {
        // Makes the data folder first, since the constructor leaves it out.
        return QDir().mkpath(QFileInfo(list()).path()) && filefaults::writeFile(list(), bytes);
    }
    // The user's folders from HOME alone, as cron or su give them.
    QProcessEnvironment environment(bool runtime) const
    {
        // Display, session bus and every XDG folder are removed so that HOME alone decides where
        // the program's files go; the offscreen platform lets a window start run without a
        // display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
              "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(name);
        env.insert("HOME", home());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (runtime)
            env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        return env;
    }
    // A window (the program's start-up with its window over the installed program's folder), or
    // tavrin --run-all.
    bool start(Start& start, bool window, bool runtime) const
    {
        // The environment must be set before the process starts; a window start runs
        // INSTANCE_CHILD over the bin folder, the other start runs the installed program with
        // --run-all.
        start.process.setProcessEnvironment(environment(runtime));
        return window ? start.start(INSTANCE_CHILD, {bin()})
                      : start.start(program(), {"--run-all"});
    }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

public:
    // Before the application object, which looks for a runtime folder.
    static void initMain();

private slots:
    void initTestCase();
    void oneHolderForEachList_data();
    void oneHolderForEachList();
    void sameLockHoweverFarTheListIsMade_data();
    void sameLockHoweverFarTheListIsMade();
    void noLockWhereNoFolderCanBeMade();
    void requestsReachTheListeningWindow_data();
    void requestsReachTheListeningWindow();
    void secondStartShowsTheFirstAndEnds_data();
    void secondStartShowsTheFirstAndEnds();
    void killedFirstStartDoesNotBlock();
    void windowStartWaitsForARunWithoutAWindow();
    void onePerListWhateverTheEnvironment_data();
    void onePerListWhateverTheEnvironment();

private:
    // Read when the test object is made, which is after initMain; initTestCase requires both to be
    // existing folders, and oneHolderForEachList compares the lock and socket paths against them.
    QString m_runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString m_state = qEnvironmentVariable("XDG_STATE_HOME");
};

void TestSingleInstance::initMain()
{
    QStandardPaths::setTestModeEnabled(true);
    // This process and the starts it makes share a user of their own.
    useUserOfTheTestsOwn();
}

void TestSingleInstance::initTestCase()
{
    QVERIFY(QFileInfo(m_runtime).isDir());
    QVERIFY(QFileInfo(m_state).isDir());
}

void TestSingleInstance::oneHolderForEachList_data()
{
    QTest::addColumn<QString>("other"); // the second way to the list, in the folder "lists"
    QTest::addColumn<bool>("listExists");
    QTest::newRow("the same path") << "lists/search.txt" << true;
    QTest::newRow("dot segments") << "lists/./sub/../search.txt" << true;
    QTest::newRow("through a link to the folder") << "link/search.txt" << true;
    QTest::newRow("a list not written yet, through the link") << "link/search.txt" << false;
    QTest::newRow("a link to the list file") << "elsewhere.txt" << true;
}

void TestSingleInstance::oneHolderForEachList()
{
    QFETCH(QString, other);
    QFETCH(bool, listExists);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("lists/sub")));
    QVERIFY(QFile::link(dir.filePath("lists"), dir.filePath("link")));
    const QString list = dir.filePath("lists/search.txt");
    if (listExists)
        QVERIFY(filefaults::writeFile(list, ""));
    QVERIFY(QFile::link(list, dir.filePath("elsewhere.txt")));

    ListLock first(list);
    ListLock second(dir.filePath(other));
    ListLock unrelated(dir.filePath("lists/sub/search.txt"));
    // Every way to the list gives the same lock file, so the lock follows the resolved file and
    // not the spelling of its path.
    QCOMPARE(second.lockFile(), first.lockFile());
    QCOMPARE(first.tryLock(HolderKind::Window), Claim::Taken);
    // Asking again while already holding the list is Taken again, not Held.
    QCOMPARE(first.tryLock(HolderKind::Window), Claim::Taken);
    QCOMPARE(second.tryLock(HolderKind::Window), Claim::Held);
    // A different list, in the subfolder, gets a lock of its own.
    QCOMPARE(unrelated.tryLock(HolderKind::Window), Claim::Taken);

    Holder holder = second.holder();
    QCOMPARE(holder.pid, qint64(::getpid()));
    QVERIFY(holder.kind == HolderKind::Window);
    // The holder's program is this process's executable, as /proc/self/exe resolves it.
    QCOMPARE(holder.program, QFileInfo("/proc/self/exe").symLinkTarget());
    QCOMPARE(
        holder.describe(),
        QStringLiteral("Tavrin's window (process %1, %2)").arg(::getpid()).arg(holder.program));

    // Let go, the list is the next one's; a run without a window says so.
    first.release();
    // Once released, the list can be taken by another ListLock, here as a run without a window,
    // and the holder record changes with it.
    QCOMPARE(second.tryLock(HolderKind::RunWithoutWindow), Claim::Taken);
    QCOMPARE(first.tryLock(HolderKind::Window), Claim::Held);
    holder = first.holder();
    QVERIFY(holder.kind == HolderKind::RunWithoutWindow);
    QVERIFY2(holder.describe().startsWith("tavrin --run-all (process "),
             qPrintable(holder.describe()));
    second.release();
    // With nobody holding the list, its holder is no longer known.
    QVERIFY(!first.holder().isKnown());

    // The locks live in the state folder, never beside a list, and a window's socket in the
    // runtime folder.
    QCOMPARE(QFileInfo(first.lockFile()).absolutePath(), m_state + "/Tavrin");
    QCOMPARE(QFileInfo(first.socketFile()).absolutePath(), m_runtime + "/Tavrin");
    // QDir::System also lists sockets and other special files, so this check proves that only the
    // list itself sits in its folder.
    QStringList beside = QDir(dir.filePath("lists")).entryList(QDir::Files | QDir::System);
    beside.removeAll("search.txt");
    QCOMPARE(beside, QStringList());
}

void TestSingleInstance::sameLockHoweverFarTheListIsMade_data()
{
    // The first way to the list is taken before anything of its folder "made" exists, the second
    // after; "link" leads to the folder "lists", and "later" to "lists/later", which isn't there.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("second");
    QTest::newRow("a folder made later, through a link above it") << "link/new/search.txt"
                                                                  << "lists/new"
                                                                  << "lists/new/search.txt";
    QTest::newRow("two folders made later, through a link above them") << "link/a/b/search.txt"
                                                                       << "lists/a/b"
                                                                       << "lists/a/b/search.txt";
    QTest::newRow("a dangling link to a folder made later") << "later/search.txt"
                                                            << "lists/later"
                                                            << "lists/later/search.txt";
}

void TestSingleInstance::sameLockHoweverFarTheListIsMade()
{
    QFETCH(QString, first);
    QFETCH(QString, made);
    QFETCH(QString, second);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("lists")));
    QVERIFY(QFile::link(dir.filePath("lists"), dir.filePath("link")));
    QVERIFY(QFile::link(dir.filePath("lists/later"), dir.filePath("later")));

    // Taken before any of the made folder exists; each later ListLock, made once the folder and
    // then the file exist, must reach the same lock file.
    ListLock before(dir.filePath(first));
    QVERIFY(QDir().mkpath(dir.filePath(made)));
    ListLock folderMade(dir.filePath(second));
    QVERIFY(filefaults::writeFile(dir.filePath(made + "/search.txt"), ""));
    ListLock fileMade(dir.filePath(second));
    ListLock sameWayAfter(dir.filePath(first));
    QCOMPARE(folderMade.lockFile(), before.lockFile());
    QCOMPARE(fileMade.lockFile(), before.lockFile());
    QCOMPARE(sameWayAfter.lockFile(), before.lockFile());
    QCOMPARE(before.tryLock(HolderKind::Window), Claim::Taken);
    // The lock holds across kinds: a run without a window can't take a list that a window holds.
    QCOMPARE(fileMade.tryLock(HolderKind::RunWithoutWindow), Claim::Held);
}

void TestSingleInstance::noLockWhereNoFolderCanBeMade()
{
    QTemporaryDir dir;
    QVERIFY(filefaults::writeFile(dir.filePath("file"), "x"));
    // The folder given here lies under a plain file, so it can't be made.
    ListLock lock(dir.filePath("search.txt"), dir.filePath("file/runtime"));
    QCOMPARE(lock.tryLock(HolderKind::Window), Claim::Unavailable);
    QVERIFY(!lock.problem().isEmpty());
    // A window opens all the same.
    QVERIFY(claimForWindow(lock) == WindowClaim::Open);
    QVERIFY(!lock.isTaken());
}

void TestSingleInstance::requestsReachTheListeningWindow_data()
{
    QTest::addColumn<int>("folderLength");
    QTest::newRow("the runtime folder") << 0;
    // Longer than an AF_UNIX address can hold.
    QTest::newRow("a folder with a long path") << 200;
}

void TestSingleInstance::requestsReachTheListeningWindow()
{
    QFETCH(int, folderLength);
    QTemporaryDir dir;
    QString folder = m_runtime + "/Tavrin";
    if (folderLength > 0) {
        folder = dir.path();
        // Segments are appended until the path is at least folderLength characters long.
        while (folder.size() < folderLength)
            folder += "/a-folder-of-many-letters";
    }
    ListLock lock(dir.filePath("search.txt"), folder);
    // Before the lock is taken nothing listens, so asking fails.
    QVERIFY(!askToShow(lock.socketFile()));
    QCOMPARE(lock.tryLock(HolderKind::Window), Claim::Taken);
    {
        // Scoped so that its destructor runs before the checks that follow the block.
        ShowRequests requests(lock);
        QVERIFY(requests.isListening());
        // 0x0077 masks the group and other permission bits, so only the owner may reach the
        // socket.
        QCOMPARE(QFile::permissions(lock.socketFile()) & 0x0077, QFileDevice::Permissions());
        QSignalSpy shown(&requests, &ShowRequests::showRequested);
        QVERIFY(askToShow(lock.socketFile()));
        QVERIFY(shown.wait());
        // Several at once are answered once.
        QVERIFY(askToShow(lock.socketFile()));
        QVERIFY(askToShow(lock.socketFile()));
        QVERIFY(shown.wait());
        // qWait(0) processes pending events, so a third emission would be counted before the size
        // is compared.
        QTest::qWait(0);
        QCOMPARE(shown.size(), 2);
    }
    // A window gone takes its socket along.
    QVERIFY(!QFileInfo::exists(lock.socketFile()));
    // The socket file went with the listener, and asking fails again.
    QVERIFY(!askToShow(lock.socketFile()));
}

void TestSingleInstance::secondStartShowsTheFirstAndEnds_data()
{
    QTest::addColumn<bool>("program");
    QTest::newRow("a second start of the child") << false;
    QTest::newRow("the program itself, beside the list") << true;
}

void TestSingleInstance::secondStartShowsTheFirstAndEnds()
{
    QFETCH(bool, program);
    Folders f;
    Start first;
    // The child prints window when it opens its window and, later, shown when it is asked to show
    // itself.
    QVERIFY(first.start(INSTANCE_CHILD, {f.program()}));
    QVERIFY2(first.says("window\n"), first.err.constData());

    Start second;
    if (program) {
        // A copy of the installed program, placed in the program folder beside the list.
        const QString copy = f.program() + "/tavrin";
        QVERIFY(QFile::copy(TAVRIN_PROGRAM, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(TAVRIN_PROGRAM)));
        // Its display comes from Qt's own option, which the program leaves to Qt.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        second.process.setProcessEnvironment(env);
        QVERIFY(second.start(copy, {"-platform", "offscreen"}));
    } else {
        QVERIFY(second.start(INSTANCE_CHILD, {f.program()}));
    }
    // The second start ends with code 0 and opens no window; the first shows itself and keeps
    // running.
    QVERIFY2(second.endedWell(), second.err.constData());
    QVERIFY(!second.out.contains("window"));
    QVERIFY2(first.says("shown\n"), first.err.constData());
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestSingleInstance::killedFirstStartDoesNotBlock()
{
    Folders f;
    Start first;
    QVERIFY(first.start(INSTANCE_CHILD, {f.program()}));
    QVERIFY2(first.says("window\n"), first.err.constData());
    const qint64 firstPid = first.process.processId();
    ::kill(pid_t(firstPid), SIGKILL);
    QVERIFY(first.process.waitForFinished(60000));

    Start next;
    QVERIFY(next.start(INSTANCE_CHILD, {f.program()}));
    QVERIFY2(next.says("window\n"), next.err.constData());
    // A fresh ListLock over the same list finds the new start as the holder, so the killed start's
    // claim didn't stay behind.
    const Holder holder = ListLock(f.list()).holder();
    QCOMPARE(holder.pid, next.process.processId());
    QVERIFY(holder.kind == HolderKind::Window);
}

void TestSingleInstance::windowStartWaitsForARunWithoutAWindow()
{
    Folders f;
    // This process holds the list as a run without a window, so the window start below must wait,
    // and its message names this process's pid.
    ListLock run(f.list());
    QCOMPARE(run.tryLock(HolderKind::RunWithoutWindow), Claim::Taken);

    Start window;
    QVERIFY(window.start(INSTANCE_CHILD, {f.program()}));
    // The second argument true makes says() search stderr.
    QVERIFY2(window.says(QStringLiteral("Tavrin: waiting for tavrin --run-all (process %1")
                             .arg(::getpid())
                             .toLocal8Bit(),
                         true),
             window.err.constData());
    // A later start meanwhile waits as well, and neither opens a window.
    Start later;
    QVERIFY(later.start(INSTANCE_CHILD, {f.program()}));
    QVERIFY2(later.says("Tavrin: waiting for", true), later.err.constData());
    window.gather();
    QVERIFY(!window.out.contains("window"));
    QCOMPARE(window.process.state(), QProcess::Running);

    // The run ends: one of them opens its window, and the other asks it to show itself.
    run.release();
    // Either start may be the one that opens a window, so both are read; the loop waits up to 60
    // seconds for whichever does.
    const auto opened = [&] {
        window.gather();
        later.gather();
        return window.out.contains("window\n") || later.out.contains("window\n");
    };
    const QDeadlineTimer deadline(60000);
    while (!opened() && !deadline.hasExpired())
        QTest::qWait(20);
    QVERIFY(opened());
    // The start that opened is expected to be asked to show itself by the other, which ends
    // cleanly without a window.
    Start& open = window.out.contains("window\n") ? window : later;
    Start& shown = &open == &window ? later : window;
    QVERIFY2(shown.endedWell(), shown.err.constData());
    QVERIFY(!shown.out.contains("window"));
    QVERIFY2(open.says("shown\n"), open.err.constData());
}

// Two kinds for each start and three runtime pairings give twelve rows; the pairing where both
// starts have XDG_RUNTIME_DIR is not among them.
void TestSingleInstance::onePerListWhateverTheEnvironment_data()
{
    QTest::addColumn<bool>("firstWindow");
    QTest::addColumn<bool>("secondWindow");
    QTest::addColumn<bool>("firstRuntime"); // XDG_RUNTIME_DIR set
    QTest::addColumn<bool>("secondRuntime");
    const auto kind = [](bool window) { return window ? "a window" : "--run-all"; };
    const auto runtime = [](bool set) { return set ? "with" : "without"; };
    const std::pair<bool, bool> runtimes[] = {{true, false}, {false, true}, {false, false}};
    for (bool firstWindow : {true, false}) {
        for (bool secondWindow : {true, false}) {
            for (const auto& [firstRuntime, secondRuntime] : runtimes) {
                // A row name reads, for example, "a window with XDG_RUNTIME_DIR, then --run-all
                // without XDG_RUNTIME_DIR".
                QTest::addRow("%s %s XDG_RUNTIME_DIR, then %s %s", kind(firstWindow),
                              runtime(firstRuntime), kind(secondWindow), runtime(secondRuntime))
                    << firstWindow << secondWindow << firstRuntime << secondRuntime;
            }
        }
    }
}

void TestSingleInstance::onePerListWhateverTheEnvironment()
{
    QFETCH(bool, firstWindow);
    QFETCH(bool, secondWindow);
    QFETCH(bool, firstRuntime);
    QFETCH(bool, secondRuntime);
    LinkedHome user;
    QVERIFY2(user.problem.isEmpty(), qPrintable(user.problem));
    // A run without a window holds the list while its search waits for an answer.
    TestHttpServer server;
    QVERIFY(server.isListening());
    // A reply that never comes keeps the first run's search open, so the run holds the list for as
    // long as the test needs.
    TestHttpServer::Reply never;
    never.neverAnswer = true;
    server.serve("/hang", never);

    Start first;
    if (firstWindow) {
        // The data folder isn't there yet when the window takes the list; its first save makes
        // it, before the second start.
        QVERIFY(!QFileInfo::exists(QFileInfo(user.list()).path()));
        QVERIFY(user.start(first, true, firstRuntime));
        QVERIFY2(first.says("window\n"), first.err.constData());
        // The list is written only after the window took it, through a folder that didn't exist at
        // that time.
        QVERIFY(user.writeList("Coins\r\nNew\r\nNew\r\nhttp://127.0.0.1:9/coins\r\n"));
    } else {
        // A list whose one search goes to the address that never answers.
        QVERIFY(user.writeList("Hangs\r\nNew\r\nNew\r\n" + server.url("/hang") + "\r\n"));
        QVERIFY(user.start(first, false, firstRuntime));
        // Waits until the server has seen the request, which means the run is mid-search and holds
        // the list; it stops early if the run ends.
        const QDeadlineTimer deadline(60000);
        while (server.requests().isEmpty() && first.process.state() == QProcess::Running &&
               !deadline.hasExpired())
            QTest::qWait(20);
        first.gather();
        QVERIFY2(!server.requests().isEmpty(), first.err.constData());
    }
    // This pid must appear in the second start's message.
    const qint64 holder = first.process.processId();

    Start second;
    QVERIFY(user.start(second, secondWindow, secondRuntime));
    if (!secondWindow) {
        // A second --run-all doesn't wait: it ends with code 75 and names the holder's kind and
        // pid on stderr.
        QVERIFY(second.process.waitForFinished(60000));
        second.gather();
        QCOMPARE(second.process.exitCode(), 75);
        const QString who = firstWindow ? "Tavrin's window" : "tavrin --run-all";
        QVERIFY2(
            second.err.contains(
                QStringLiteral("is in use by %1 (process %2").arg(who).arg(holder).toLocal8Bit()),
            second.err.constData());
    } else if (firstWindow) {
        // Two windows: the second asks the first to show itself and ends.
        QVERIFY2(second.endedWell(), second.err.constData());
        QVERIFY(!second.out.contains("window"));
        QVERIFY2(first.says("shown\n"), first.err.constData());
    } else {
        // A window start behind a run without a window waits and names the run's pid.
        QVERIFY2(second.says(QStringLiteral("Tavrin: waiting for tavrin --run-all (process %1")
                                 .arg(holder)
                                 .toLocal8Bit(),
                             true),
                 second.err.constData());
        second.gather();
        QVERIFY(!second.out.contains("window"));
        // The run ends, its search cut off; the window opens then.
        server.close();
        QVERIFY(first.process.waitForFinished(60000));
        QVERIFY2(second.says("window\n"), second.err.constData());
    }
    // A first window stays open in every row.
    if (firstWindow)
        QCOMPARE(first.process.state(), QProcess::Running);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
