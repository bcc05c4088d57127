// The real program in a folder it can't name: one whose name isn't valid UTF-8, one whose path is
// longer than the system names. Started from another folder that holds a fetch plugin, a Qt
// plugin and a list of a stranger's: none of them may be used.
#include "list/searchlistfile.h"
#include "tests/support/filefaults.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filefaults;

namespace {

enum class Folder { NotUtf8, BeyondPathMax };

const QByteArray kStrangersList = "Theirs\r\nNew\r\nNew\r\nhttp://127.0.0.1:9/theirs\r\n";
const QByteArray kList = "Coins\r\nNew\r\nNew\r\nhttp://127.0.0.1:9/coins\r\n";

// Copies a file to a path given as bytes, which QFile can't name.
bool copyTo(const QString& from, const QByteArray& to)
{
    const QByteArray bytes = readAll(from);
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Folders below the path, each named by `name`, made one below the other from the folder
// itself, so that the whole path may be longer than the system would take in one piece. The
// relative path of the last one.
QByteArray makeFoldersBelow(const QByteArray& path, const QByteArray& name, int count)
{
    int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QByteArray relative;
    for (int i = 0; i < count && fd >= 0; ++i) {
        ::mkdirat(fd, name.constData(), 0755);
        const int next = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        relative += (relative.isEmpty() ? "" : "/") + name;
    }
    if (fd < 0)
        return {};
    ::close(fd);
    return relative;
}

// The user's folders, a folder to start from with a stranger's files in it, and the program in
// a folder it can't name, started through a link of an ordinary name.
struct Unnamed {
    QTemporaryDir dir;
    QString problem;
    QProcess process;
    QByteArray out;
    QByteArray err;

    explicit Unnamed(Folder folder, const QString& program)
    {
        for (const char* name :
             {"config", "data/Tavrin", "state", "cache", "runtime", "elsewhere/platformthemes"})
            QDir().mkpath(dir.filePath(name));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A fetch plugin (in Tavrin's own interface) and a theme plugin that would leave a mark
        // if loaded, and a list of someone else's.
        if (!QFile::copy(MARK_FETCH_PLUGIN, elsewhere() + "/libtavrin-curl.so") ||
            !QFile::copy(MARK_THEME_PLUGIN, elsewhere() + "/platformthemes/libmark.so") ||
            !writeFile(elsewhere() + "/search.txt", kStrangersList) || !writeFile(list(), kList)) {
            problem = "the folders could not be made";
            return;
        }
        const QByteArray root = QFile::encodeName(dir.path());
        QByteArray target;
        if (folder == Folder::NotUtf8) {
            target = root + "/caf\xe9";
            ::mkdir(target.constData(), 0755);
        } else {
            // A link of an ordinary length to a folder over 3,000 bytes down, and the program
            // another 2,000 below it: each piece is short enough to start it by, the whole path
            // is not.
            const QByteArray name(200, 'd');
            const QByteArray deep = makeFoldersBelow(root, name, 15);
            const QByteArray deeper = makeFoldersBelow(root + "/" + deep, name, 10);
            if (deep.isEmpty() || deeper.isEmpty() ||
                ::symlink(deep.constData(), (root + "/deep").constData()) != 0) {
                problem = "the deep folders could not be made";
                return;
            }
            target = root + "/deep/" + deeper;
        }
        if (!copyTo(program, target + "/tavrin") ||
            ::symlink((target + "/tavrin").constData(), (root + "/tavrin").constData()) != 0)
            problem = "the program could not be copied";
    }
    ~Unnamed()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
        // The deep folders are beyond what QDir can remove.
        QProcess::execute("rm", {"-rf", dir.path()});
    }
    QString elsewhere() const { return dir.filePath("elsewhere"); }
    QString list() const { return dir.filePath("data/Tavrin/search.txt"); }
    QString mark() const { return dir.filePath("mark"); }

    bool start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        for (const char* name : {"config", "data", "state", "cache"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString(name).toUpper()),
                       dir.filePath(name));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Qt looks for this theme among its plugins as the application starts.
        env.insert("QT_QPA_PLATFORMTHEME", "tavrintestmark");
        env.insert("TAVRIN_TEST_MARK", mark());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(elsewhere());
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(dir.filePath("tavrin"), arguments);
        return process.waitForStarted(30000);
    }
    bool ended()
    {
        const bool done = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return done && process.exitStatus() == QProcess::NormalExit;
    }
    // Waits until the process catches the signal (the window is up); false when it ends first.
    bool catches(int signal)
    {
        const QDeadlineTimer deadline(60000);
        for (;;) {
            const QByteArray status =
                readAll(QStringLiteral("/proc/%1/status").arg(process.processId()));
            const qsizetype at = status.indexOf("SigCgt:");
            if (at >= 0 && (status.mid(at + 7, 17).trimmed().toULongLong(nullptr, 16) &
                            (quint64(1) << (signal - 1))))
                return true;
            if (process.state() != QProcess::Running || deadline.hasExpired()) {
                err += process.readAllStandardError();
                return false;
            }
            QTest::qWait(20);
        }
    }
};

// The program's own lines: a sanitizer's runtime, in the sanitized build, says before the program
// starts that it could not read the program's name either ("==123==WARNING: …").
QByteArray programLines(const QByteArray& err)
{
    static const QRegularExpression runtime(QStringLiteral("^==\\d+==.*\n"),
                                            QRegularExpression::MultilineOption);
    return QString::fromUtf8(err).remove(runtime).toUtf8();
}

QByteArray problemOf(Folder folder)
{
    return folder == Folder::NotUtf8 ? "the program's folder has a name that isn't valid UTF-8"
                                     : "the program's own file can't be found";
}

} // namespace

class TestProgramFolder : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void runAllUsesNothingBesideItself_data();
    void runAllUsesNothingBesideItself();
    void windowUsesNothingBesideItself_data();
    void windowUsesNothingBesideItself();
    void startAtLogin_data();
    void startAtLogin();
};

void TestProgramFolder::runAllUsesNothingBesideItself_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::newRow("a folder name that isn't UTF-8") << Folder::NotUtf8;
    QTest::newRow("a path beyond PATH_MAX") << Folder::BeyondPathMax;
}

void TestProgramFolder::runAllUsesNothingBesideItself()
{
    QFETCH(Folder, folder);
    const bool rootListBefore = QFileInfo::exists("/search.txt");
    Unnamed program(folder, TAVRIN_PROGRAM);
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(program.start({"--run-all"}));
    QVERIFY2(program.ended(), program.err.constData());

    // Said once as it starts, and for the search that can't be fetched.
    QVERIFY2(programLines(program.err).startsWith("Tavrin: " + problemOf(folder)),
             program.err.constData());
    QVERIFY2(program.err.contains("nothing beside the program is used"), program.err.constData());
    QVERIFY2(program.out.startsWith("Coins: no result, the fetch plugin libtavrin-curl.so could "
                                    "not be loaded: " +
                                    problemOf(folder)),
             program.out.constData());
    QCOMPARE(program.process.exitCode(), 1);
    // Nothing of the folder it was started from was loaded, read or written.
    QVERIFY2(!QFileInfo::exists(program.mark()), readAll(program.mark()).constData());
    QCOMPARE(readAll(program.elsewhere() + "/search.txt"), kStrangersList);
    // The list is the data folder's, saved there after its run.
    const auto rows = searchlistfile::load(program.list());
    QVERIFY(rows && rows->size() == 1);
    QVERIFY(rows->first().lastRun != "New");
    if (!rootListBefore)
        QVERIFY(!QFileInfo::exists("/search.txt"));
}

void TestProgramFolder::windowUsesNothingBesideItself_data()
{
    runAllUsesNothingBesideItself_data();
}

void TestProgramFolder::windowUsesNothingBesideItself()
{
    QFETCH(Folder, folder);
    Unnamed program(folder, TAVRIN_PROGRAM);
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QVERIFY(program.start({}));
    QVERIFY2(program.catches(SIGTERM), program.err.constData());
    ::kill(pid_t(program.process.processId()), SIGTERM);
    QVERIFY2(program.ended(), program.err.constData());
    QCOMPARE(program.process.exitCode(), 0);

    QVERIFY2(programLines(program.err).startsWith("Tavrin: " + problemOf(folder)),
             program.err.constData());
    // Neither the fetch plugin nor the theme Qt was asked for came from the current folder.
    QVERIFY2(!QFileInfo::exists(program.mark()), readAll(program.mark()).constData());
    QCOMPARE(readAll(program.elsewhere() + "/search.txt"), kStrangersList);
    QCOMPARE(readAll(program.list()), kList);
}

void TestProgramFolder::startAtLogin_data()
{
    QTest::addColumn<QString>("folder"); // "" for the one that isn't UTF-8
    QTest::newRow("a folder name that isn't UTF-8") << "";
    QTest::newRow("a folder name with blanks and quotes") << "Bob's \"copy\"";
}

void TestProgramFolder::startAtLogin()
{
    QFETCH(QString, folder);
    Unnamed program(Folder::NotUtf8, AUTOSTART_CHILD);
    QVERIFY2(program.problem.isEmpty(), qPrintable(program.problem));
    QString path;
    if (!folder.isEmpty()) {
        path = program.dir.filePath(folder + "/tavrin");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(AUTOSTART_CHILD, path));
        QVERIFY(QFile::setPermissions(path, QFile::permissions(AUTOSTART_CHILD)));
        QFile::remove(program.dir.filePath("tavrin"));
        QVERIFY(QFile::link(path, program.dir.filePath("tavrin")));
    }
    QVERIFY(program.start({}));
    QVERIFY2(program.ended(), program.err.constData());
    const QString entry =
        program.dir.filePath("config/autostart/example.larkfieldworks.Tavrin.desktop");
    if (folder.isEmpty()) {
        // Nothing the desktop could start by, and the reason.
        QCOMPARE(program.process.exitCode(), 1);
        QVERIFY2(program.out.startsWith(problemOf(Folder::NotUtf8)), program.out.constData());
        QVERIFY(!QFileInfo::exists(entry));
    } else {
        QCOMPARE(program.process.exitCode(), 0);
        const QByteArray text = readAll(entry);
        QVERIFY2(
            text.contains("\nExec=\"" + path.toUtf8().replace('"', "\\\\\"") + "\" --minimized\n"),
            text.constData());
    }
}

QTEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
