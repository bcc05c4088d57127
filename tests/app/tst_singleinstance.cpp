#include "app/singleinstance.h"

#include "tests/support/filefaults.h"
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
#include <unistd.h>

using namespace singleinstance;

namespace {

using Claim = ListLock::Claim;

// A start of the child (or of the program) over a program folder, its output gathered.
struct Start {
    QProcess process;
    QByteArray out;
    QByteArray err;

    ~Start()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool start(const QString& program, const QStringList& arguments = {})
    {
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
            gather();
            if ((onStderr ? err : out).contains(text))
                return true;
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process.waitForReadyRead(50);
        }
    }
    bool endedWell()
    {
        // waitForFinished() says false for a process that has already ended.
        const bool ended =
            process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        gather();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

// A program folder with a list in it, and the runtime folder the starts share.
struct Folders {
    QTemporaryDir dir;
    QString program() const { return dir.filePath("program"); }
    QString list() const { return dir.filePath("program/search.txt"); }
    Folders()
    {
        QDir().mkpath(program());
        filefaults::writeFile(list(), "Coins\r\nNew\r\nNew\r\nhttp://127.0.0.1:9/coins\r\n");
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
    void noLockWhereNoFolderCanBeMade();
    void requestsReachTheListeningWindow_data();
    void requestsReachTheListeningWindow();
    void secondStartShowsTheFirstAndEnds_data();
    void secondStartShowsTheFirstAndEnds();
    void killedFirstStartDoesNotBlock();
    void windowStartWaitsForARunWithoutAWindow();

private:
    QString m_runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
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
    QCOMPARE(second.lockFile(), first.lockFile());
    QCOMPARE(first.tryLock(HolderKind::Window), Claim::Taken);
    QCOMPARE(first.tryLock(HolderKind::Window), Claim::Taken);
    QCOMPARE(second.tryLock(HolderKind::Window), Claim::Held);
    QCOMPARE(unrelated.tryLock(HolderKind::Window), Claim::Taken);

    Holder holder = second.holder();
    QCOMPARE(holder.pid, qint64(::getpid()));
    QVERIFY(holder.kind == HolderKind::Window);
    QCOMPARE(holder.program, QFileInfo("/proc/self/exe").symLinkTarget());
    QCOMPARE(
        holder.describe(),
        QStringLiteral("Tavrin's window (process %1, %2)").arg(::getpid()).arg(holder.program));

    // Let go, the list is the next one's; a run without a window says so.
    first.release();
    QCOMPARE(second.tryLock(HolderKind::RunWithoutWindow), Claim::Taken);
    QCOMPARE(first.tryLock(HolderKind::Window), Claim::Held);
    holder = first.holder();
    QVERIFY(holder.kind == HolderKind::RunWithoutWindow);
    QVERIFY2(holder.describe().startsWith("tavrin --run-all (process "),
             qPrintable(holder.describe()));
    second.release();
    QVERIFY(!first.holder().isKnown());

    // The locks live in the runtime folder, never beside a list.
    QCOMPARE(QFileInfo(first.lockFile()).absolutePath(), m_runtime + "/Tavrin");
    QStringList beside = QDir(dir.filePath("lists")).entryList(QDir::Files | QDir::System);
    beside.removeAll("search.txt");
    QCOMPARE(beside, QStringList());
}

void TestSingleInstance::noLockWhereNoFolderCanBeMade()
{
    QTemporaryDir dir;
    QVERIFY(filefaults::writeFile(dir.filePath("file"), "x"));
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
        while (folder.size() < folderLength)
            folder += "/a-folder-of-many-letters";
    }
    ListLock lock(dir.filePath("search.txt"), folder);
    QVERIFY(!askToShow(lock.socketFile()));
    QCOMPARE(lock.tryLock(HolderKind::Window), Claim::Taken);
    {
        ShowRequests requests(lock);
        QVERIFY(requests.isListening());
        QCOMPARE(QFile::permissions(lock.socketFile()) & 0x0077, QFileDevice::Permissions());
        QSignalSpy shown(&requests, &ShowRequests::showRequested);
        QVERIFY(askToShow(lock.socketFile()));
        QVERIFY(shown.wait());
        // Several at once are answered once.
        QVERIFY(askToShow(lock.socketFile()));
        QVERIFY(askToShow(lock.socketFile()));
        QVERIFY(shown.wait());
        QTest::qWait(0);
        QCOMPARE(shown.size(), 2);
    }
    // A window gone takes its socket along.
    QVERIFY(!QFileInfo::exists(lock.socketFile()));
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
    QVERIFY(first.start(INSTANCE_CHILD, {f.program()}));
    QVERIFY2(first.says("window\n"), first.err.constData());

    Start second;
    if (program) {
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
    const Holder holder = ListLock(f.list()).holder();
    QCOMPARE(holder.pid, next.process.processId());
    QVERIFY(holder.kind == HolderKind::Window);
}

void TestSingleInstance::windowStartWaitsForARunWithoutAWindow()
{
    Folders f;
    ListLock run(f.list());
    QCOMPARE(run.tryLock(HolderKind::RunWithoutWindow), Claim::Taken);

    Start window;
    QVERIFY(window.start(INSTANCE_CHILD, {f.program()}));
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
    const auto opened = [&] {
        window.gather();
        later.gather();
        return window.out.contains("window\n") || later.out.contains("window\n");
    };
    const QDeadlineTimer deadline(60000);
    while (!opened() && !deadline.hasExpired())
        QTest::qWait(20);
    QVERIFY(opened());
    Start& open = window.out.contains("window\n") ? window : later;
    Start& shown = &open == &window ? later : window;
    QVERIFY2(shown.endedWell(), shown.err.constData());
    QVERIFY(!shown.out.contains("window"));
    QVERIFY2(open.says("shown\n"), open.err.constData());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
