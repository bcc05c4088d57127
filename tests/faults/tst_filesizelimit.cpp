// The real program under the user's file-size limit, started as a shell's `ulimit -f` leaves it:
// RLIMIT_FSIZE set and SIGXFSZ at its default action, which ends a program that doesn't catch it.
#include "list/searchlistfile.h"
#include "tests/support/filefaults.h"
#include "tests/support/pages.h"
#include "tests/support/testhttpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

using namespace filefaults;

namespace {

enum class Start { RunAll, Window };
enum class Limit {
    // Between the old list's size and the new one's: the list grows past it.
    WithinTheNewList,
    // Half the old list: a list written whole, even unchanged, goes past it.
    HalfTheOldList,
    // Room for the list, none for the history.
    AboveTheList,
};

// The bits of a signal mask line ("SigCgt", "SigIgn") of a process's status.
quint64 signalMask(qint64 pid, const QByteArray& name)
{
    const QByteArray status = readAll(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

bool has(quint64 mask, int signal)
{
    return mask & (quint64(1) << (signal - 1));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

// A portable copy of the program with its fetch plugin, and the user's folders it runs with.
struct Program {
    QTemporaryDir dir;
    QProcess process;
    QByteArray err;

    Program()
    {
        for (const char* name : {"program", "config", "data", "state", "cache", "runtime"})
            QDir().mkpath(dir.filePath(name));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool copy()
    {
        const QString program = folder() + "/tavrin";
        const QString plugin = QStringLiteral(TAVRIN_FETCH_PLUGIN);
        return QFile::copy(TAVRIN_PROGRAM, program) &&
               QFile::setPermissions(program, QFile::permissions(TAVRIN_PROGRAM)) &&
               QFile::copy(plugin, folder() + "/" + QFileInfo(plugin).fileName());
    }
    QString folder() const { return dir.filePath("program"); }
    QString list() const { return dir.filePath("program/search.txt"); }
    QString state() const { return dir.filePath("state/Tavrin"); }

    // Starts it with the file-size limit, from a parent that left SIGXFSZ at its default.
    bool start(const QStringList& arguments, qint64 limit)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        for (const char* name : {"config", "data", "state", "cache"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString(name).toUpper()),
                       dir.filePath(name));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([limit] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit r = {rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        process.start(folder() + "/tavrin", arguments);
        return process.waitForStarted(30000);
    }
    // Waits until the process catches the signal; false when it ends first.
    bool catches(int signal)
    {
        const QDeadlineTimer deadline(60000);
        while (!has(signalMask(process.processId(), "SigCgt"), signal)) {
            if (process.state() != QProcess::Running || deadline.hasExpired()) {
                err += process.readAllStandardError();
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }
    // Whether it ended by itself, not by a signal; the deadline only keeps a broken build from
    // hanging the test.
    bool endedByItself()
    {
        const bool ended =
            process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        err += process.readAllStandardError();
        return ended && process.exitStatus() == QProcess::NormalExit;
    }
};

} // namespace

class TestFileSizeLimit : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void listAndHistoryUnderTheLimit_data();
    void listAndHistoryUnderTheLimit();
};

void TestFileSizeLimit::initTestCase()
{
    QVERIFY(QFileInfo(TAVRIN_PROGRAM).isExecutable());
}

void TestFileSizeLimit::listAndHistoryUnderTheLimit_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("inPlace"); // the list's folder refuses new files
    QTest::addColumn<Limit>("limit");
    QTest::newRow("--run-all, atomic save") << Start::RunAll << false << Limit::WithinTheNewList;
    QTest::newRow("--run-all, in-place save") << Start::RunAll << true << Limit::WithinTheNewList;
    QTest::newRow("--run-all, the history") << Start::RunAll << false << Limit::AboveTheList;
    QTest::newRow("window, atomic save at its end")
        << Start::Window << false << Limit::HalfTheOldList;
    QTest::newRow("window, in-place save at its end")
        << Start::Window << true << Limit::HalfTheOldList;
}

void TestFileSizeLimit::listAndHistoryUnderTheLimit()
{
    QFETCH(Start, start);
    QFETCH(bool, inPlace);
    QFETCH(Limit, limit);
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply reply;
    reply.body = pages::count("17");
    server.serve("/17", reply);
    Program program;
    QVERIFY(program.copy());

    // A run gives each search a time and a count, so the list grows; a window only writes it
    // back as it was, and needs a longer one to go past its limit.
    QList<SavedSearch> rows;
    for (int i = 0; i < (start == Start::Window ? 200 : 3); ++i)
        rows.append({QStringLiteral("Search %1").arg(i), "New", "New",
                     QString::fromLatin1(server.url("/17")), RowIcon::Plain});
    const QByteArray old = searchlistfile::serialize(rows);
    QVERIFY(writeFile(program.list(), old));
    const QStringList before = entries(program.folder());
    Undo unlock;
    if (inPlace) {
        if (const char* why = lockAgainstWrites(program.folder(), unlock))
            QSKIP(why);
    }

    qint64 bytes = 0;
    switch (limit) {
    case Limit::WithinTheNewList:
        // The new list is longer by a time text a search at least.
        bytes = old.size() + 4 * rows.size();
        break;
    case Limit::HalfTheOldList:
        bytes = old.size() / 2;
        break;
    case Limit::AboveTheList:
        // A history's first page alone is 4 KiB.
        bytes = old.size() + 1024;
        break;
    }
    if (start == Start::RunAll) {
        QVERIFY(program.start({"--run-all"}, bytes));
    } else {
        QVERIFY(program.start({}, bytes));
        QVERIFY2(program.catches(SIGTERM), program.err.constData());
        // From its first line, and still when the window is up.
        QVERIFY(has(signalMask(program.process.processId(), "SigCgt"), SIGXFSZ));
        ::kill(pid_t(program.process.processId()), SIGTERM);
    }
    QVERIFY2(program.endedByItself(), program.err.constData());
    unlock.now();

    const QByteArray failure =
        "Tavrin: the search list could not be saved to " + QFile::encodeName(program.list());
    if (limit == Limit::AboveTheList) {
        // The list is saved with every run; the history says why it has none.
        const auto saved = searchlistfile::load(program.list());
        QVERIFY(saved);
        QCOMPARE(saved->size(), rows.size());
        for (const SavedSearch& row : *saved)
            QCOMPARE(row.result, QStringLiteral("17"));
        QVERIFY2(!program.err.contains(failure), program.err.constData());
        QVERIFY2(program.err.contains("Run history " +
                                      QFile::encodeName(program.folder() + "/history.sqlite")),
                 program.err.constData());
        return;
    }
    // As on a full disk: the old list byte for byte, nothing left beside it, and the reason told.
    QCOMPARE(readAll(program.list()), old);
    // The history, beside the list where it may be, has troubles of its own.
    QStringList after = entries(program.folder());
    after.removeIf([](const QString& name) { return name.startsWith("history.sqlite"); });
    QCOMPARE(after, before);
    QVERIFY2(program.err.contains(failure + ": "), program.err.constData());
    QVERIFY2(program.err.contains(std::strerror(EFBIG)), program.err.constData());
    if (start == Start::RunAll)
        QCOMPARE(program.process.exitCode(), 74);
    else
        QCOMPARE(program.process.exitCode(), 0);
    // The copy kept while the list was written over went once the old list was back.
    if (inPlace)
        QCOMPARE(entries(program.state()).filter("before-save"), QStringList());
}

QTEST_MAIN(TestFileSizeLimit)
#include "tst_filesizelimit.moc"
