#include "app/frmmain.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "tests/faults/savedlists.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/filefaults.h"
#include "tests/support/scriptedhttpclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace filefaults;

const QByteArray kOldList = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://a/?q=coin\r\n"
                            "Stamps\r\nNew\r\nNew\r\nhttp://b/?q=stamp \r\n";

// Everything in the folder, by name.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString findTool(const QString& name)
{
    return QStandardPaths::findExecutable(name).isEmpty()
               ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
               : QStandardPaths::findExecutable(name);
}

// Runs the tool; its output when it fails, else the empty text.
QString run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return tool + ": " + QString::fromLocal8Bit(process.readAll()).trimmed() +
               process.errorString();
    return {};
}

// Mounts a new ext2 file system of the size, in an image file, on the folder through a loop
// device until `unmount` runs. Why not where it can't, for the test to skip with.
QString mountExt2(const QString& image, qint64 size, const QString& folder, Undo& unmount)
{
    if (!g_ownMounts)
        return "No mount namespace of our own here (needs CAP_SYS_ADMIN): no loop device to mount";
    const QString mkfs = findTool("mkfs.ext2");
    const QString mount = findTool("mount");
    if (mkfs.isEmpty() || mount.isEmpty())
        return "mkfs.ext2 or mount is not installed";
    if (!QFile::resize(image, 0) && !writeFile(image, {}))
        return "No image file can be made";
    QFile::resize(image, size);
    if (const QString why = run(mkfs, {"-q", "-F", image}); !why.isEmpty())
        return why;
    if (const QString why = run(mount, {"-o", "loop", image, folder}); !why.isEmpty())
        return "A loop device can't be mounted here: " + why;
    const QByteArray target = QFile::encodeName(folder);
    unmount.step = [target] { ::umount2(target.constData(), MNT_DETACH); };
    return {};
}

// Ways a save in place fails part way.
enum class InPlaceFault {
    FileSizeLimitAsTheListGrows,
    FileSizeLimitWhileWritingOver,
    FullTmpfs,
    FullExt2WithoutReservations
};

enum class Condition {
    ImmutableFolderAndFile,
    ImmutableFile,
    ReadOnlyFileSystem,
    FullFileSystem,
    FolderInTheWay
};

} // namespace

Q_DECLARE_METATYPE(Condition)
Q_DECLARE_METATYPE(InPlaceFault)

class TestListFileFaults : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        takeOwnMounts();
    }

private slots:
    void initTestCase()
    {
        // The copies a save keeps go here, never into the user's state folder.
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }
    void failedSaveKeepsTheOldFileAndTellsOnce_data();
    void failedSaveKeepsTheOldFileAndTellsOnce();
    void killedWhileSavingLeavesOneVersionWhole();
    void lockedFolderSavesInPlace();
    void pipeAsTheListNeitherBlocksNorIsLost();
    void unreadableFileInALockedFolderStaysAndTheSaveFails();
    void windowWritesBackInTheEncodingItRead();
    void inPlaceSaveThatFailsLeavesTheOldList_data();
    void inPlaceSaveThatFailsLeavesTheOldList();
    void failedSaveOnAFullDiskTakesBackTheChangedCopy();
    void windowKeepsAHandEditMadeWhileItRuns();

private:
    QTemporaryDir m_state;
};

void TestListFileFaults::failedSaveKeepsTheOldFileAndTellsOnce_data()
{
    QTest::addColumn<Condition>("condition");
    QTest::newRow("write-protected folder and file") << Condition::ImmutableFolderAndFile;
    QTest::newRow("file that can't be replaced") << Condition::ImmutableFile;
    QTest::newRow("read-only file system") << Condition::ReadOnlyFileSystem;
    QTest::newRow("full file system") << Condition::FullFileSystem;
    QTest::newRow("folder named search.txt in the way") << Condition::FolderInTheWay;
}

void TestListFileFaults::failedSaveKeepsTheOldFileAndTellsOnce()
{
    QFETCH(Condition, condition);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/search.txt";

    Undo unmount;
    if (condition == Condition::ReadOnlyFileSystem || condition == Condition::FullFileSystem) {
        if (const char* why = mountSmallTmpfs(folder, "size=64k", unmount))
            QSKIP(why);
    }
    // Where a folder stands in the file's place, the window starts with the old rows alone.
    if (condition != Condition::FolderInTheWay)
        QVERIFY(writeFile(path, kOldList));

    FakeDesktopServices services;
    services.identity.directory = folder;
    ScriptedHttpClient client;
    frmMain w(services, client);
    if (condition == Condition::FolderInTheWay) {
        w.model()->appendRows(searchlistfile::parse(kOldList));
        QVERIFY(QDir().mkpath(path + "/inside"));
    }
    QCOMPARE(w.model()->rowCount(), 2);
    // A list that has changed and grown since the last save, several times the 64 KB file system.
    w.model()->removeRowAt(0);
    w.model()->appendRows(savedlists::version(1, 2000));
    const QByteArray before = condition == Condition::FolderInTheWay ? QByteArray() : readAll(path);

    Undo release;
    switch (condition) {
    case Condition::ImmutableFolderAndFile:
    case Condition::ImmutableFile: {
        QStringList targets{path};
        if (condition == Condition::ImmutableFolderAndFile)
            targets.append(folder);
        for (const QString& target : targets) {
            if (!setImmutable(target, true))
                QSKIP("The immutable attribute can't be set here (file system or capability)");
            release.step = [targets] {
                for (const QString& t : targets)
                    setImmutable(t, false);
            };
        }
        break;
    }
    case Condition::ReadOnlyFileSystem:
        QVERIFY(remountReadOnly(folder, "size=64k"));
        break;
    case Condition::FullFileSystem:
        fillUp(folder);
        break;
    case Condition::FolderInTheWay:
        break;
    }

    w.close();
    // A second close does not write or tell again.
    w.close();
    // At a close the failure comes as the Retry/Discard/Cancel question; unscripted, Discard.
    QCOMPARE(services.questions.size(), 1);
    QVERIFY(services.messages.isEmpty());
    const QString message = services.questions.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    // The reason follows the file's name on a line of its own.
    const QString reason = message.section('\n', 1, 1).trimmed();
    QVERIFY2(!reason.isEmpty(), qPrintable(message));

    release.now();
    if (condition == Condition::FolderInTheWay) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QCOMPARE(readAll(path), before);
        QCOMPARE(before, kOldList);
    }
    // Nothing half-written is left beside it either.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : left)
        QVERIFY2(name == "search.txt" || name == "filler", qPrintable(name));
}

void TestListFileFaults::killedWhileSavingLeavesOneVersionWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("search.txt");
    const QByteArray versions[2] = {searchlistfile::serialize(savedlists::version(0)),
                                    searchlistfile::serialize(savedlists::version(1))};
    QVERIFY(writeFile(path, versions[0]));

    const int kills = 200;
    int found[2] = {0, 0};
    int leftovers = 0;
    auto* random = QRandomGenerator::global();
    for (int k = 0; k < kills; ++k) {
        QProcess saver;
        saver.start(QStringLiteral(FAULTS_SAVER), {path});
        QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));
        // It says so once it begins its first save.
        while (!saver.canReadLine() && saver.state() == QProcess::Running)
            saver.waitForReadyRead(1000);
        QCOMPARE(saver.readLine(), QByteArray("saving\n"));
        // A moment anywhere within its first few saves.
        QThread::usleep(random->bounded(30000));
        saver.kill();
        QVERIFY(saver.waitForFinished());

        const QByteArray bytes = readAll(path);
        const int which = bytes == versions[0] ? 0 : bytes == versions[1] ? 1 : -1;
        QVERIFY2(which >= 0, qPrintable(QStringLiteral("kill %1 left %2 bytes, %3 rows")
                                            .arg(k)
                                            .arg(bytes.size())
                                            .arg(searchlistfile::parse(bytes).size())));
        ++found[which];
        // Where the system can't keep an unfinished copy nameless, a kill leaves it beside the
        // list; count and clear them.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            if (name != "search.txt") {
                ++leftovers;
                QFile::remove(dir.filePath(name));
            }
        }
    }
    qInfo("%d kills: the old version %d times, the new one %d times; %d unfinished copies left",
          kills, found[0], found[1], leftovers);
}

void TestListFileFaults::lockedFolderSavesInPlace()
{
    // A folder that takes no new file, holding a list that may be written: the list is written
    // where it stands, since it can't be replaced by a new file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/search.txt";
    QVERIFY(writeFile(path, kOldList));

    FakeDesktopServices services;
    services.identity.directory = folder;
    ScriptedHttpClient client;
    frmMain w(services, client);
    QCOMPARE(w.model()->rowCount(), 2);
    w.model()->removeRowAt(0);
    w.model()->appendRows(savedlists::version(1, 2000));
    const QByteArray expected = searchlistfile::serialize(w.model()->rows());

    Undo release;
    if (const char* why = lockAgainstWrites(folder, release))
        QSKIP(why);
    w.close();
    release.now();

    QCOMPARE(services.messages, QStringList());
    QCOMPARE(readAll(path), expected);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"search.txt"});
}

void TestListFileFaults::pipeAsTheListNeitherBlocksNorIsLost()
{
    // A named pipe with no writer: reading it would wait for ever.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("search.txt");
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

    FakeDesktopServices services;
    services.identity.directory = dir.path();
    ScriptedHttpClient client;
    frmMain w(services, client);
    QCOMPARE(w.model()->rowCount(), 0);
    w.model()->appendRows(searchlistfile::parse(kOldList));
    w.close();

    QCOMPARE(services.messages, QStringList());
    QCOMPARE(readAll(path), kOldList);
    const QStringList aside =
        QDir(dir.path()).entryList({"search.txt.unreadable-*"}, QDir::System | QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression("^search\\.txt\\.unreadable-\\d{8}-\\d{6}$")
                 .match(aside.first())
                 .hasMatch(),
             qPrintable(aside.first()));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(dir.filePath(aside.first())).constData(), &st) == 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestListFileFaults::unreadableFileInALockedFolderStaysAndTheSaveFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/search.txt";
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

    FakeDesktopServices services;
    services.identity.directory = folder;
    ScriptedHttpClient client;
    frmMain w(services, client);
    w.model()->appendRows(searchlistfile::parse(kOldList));
    Undo release;
    if (const char* why = lockAgainstWrites(folder, release))
        QSKIP(why);
    // The pipe can't be set aside, and is never written over.
    w.close();
    release.now();

    // The close asks once; the fake answers Discard.
    QCOMPARE(services.questions.size(), 1);
    const QString message = services.questions.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(!message.section('\n', 1, 1).trimmed().isEmpty(), qPrintable(message));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"search.txt"});
}

void TestListFileFaults::windowWritesBackInTheEncodingItRead()
{
    // Written by hand in Windows-1252: an accent, a euro sign, curly quotes.
    const QByteArray list = "Caf\xe9\r\n1/2/26\r\n3\r\nhttp://a/?q=caf\xe9\r\n"
                            "\x93"
                            "Coins\x94 \x80\r\nNew\r\nNew\r\nhttp://b/ \r\n";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("search.txt");
    QVERIFY(writeFile(path, list));
    FakeDesktopServices services;
    services.identity.directory = dir.path();
    ScriptedHttpClient client;
    {
        frmMain w(services, client);
        QCOMPARE(w.model()->row(0).name, QStringLiteral("Caf\u00e9"));
        QCOMPARE(w.model()->row(1).name, QStringLiteral("\u201cCoins\u201d \u20ac"));
        w.close();
    }
    QCOMPARE(readAll(path), list);

    // A name that Windows-1252 can't hold goes in UTF-8; the lines before it keep their bytes.
    {
        frmMain w(services, client);
        w.model()->append(
            {QStringLiteral("\u0141\u00f3d\u017a"), "New", "New", "http://c/", RowIcon::Plain});
        w.close();
    }
    QCOMPARE(readAll(path), list + QByteArray("\xc5\x81\xc3\xb3"
                                              "d\xc5\xba\r\nNew\r\nNew\r\nhttp://c/\r\n"));
    QCOMPARE(services.messages, QStringList());
}

void TestListFileFaults::inPlaceSaveThatFailsLeavesTheOldList_data()
{
    QTest::addColumn<InPlaceFault>("fault");
    QTest::newRow("file-size limit as the list grows") << InPlaceFault::FileSizeLimitAsTheListGrows;
    // The limit falls inside the old list: its first bytes are written over before the write
    // fails, and must be written back.
    QTest::newRow("file-size limit while writing over the old list")
        << InPlaceFault::FileSizeLimitWhileWritingOver;
    QTest::newRow("full tmpfs") << InPlaceFault::FullTmpfs;
    QTest::newRow("full ext2 on a loop device, which reserves no room")
        << InPlaceFault::FullExt2WithoutReservations;
}

void TestListFileFaults::inPlaceSaveThatFailsLeavesTheOldList()
{
    QFETCH(InPlaceFault, fault);
    QTemporaryDir dir;
    QTemporaryDir state;
    QVERIFY(dir.isValid() && state.isValid());
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/search.txt";

    Undo unmount;
    if (fault == InPlaceFault::FullTmpfs) {
        if (const char* why = mountSmallTmpfs(folder, "size=256k", unmount))
            QSKIP(why);
    } else if (fault == InPlaceFault::FullExt2WithoutReservations) {
        const QString why = mountExt2(dir.filePath("ext2.img"), 1 << 20, folder, unmount);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    const QByteArray old = searchlistfile::serialize(savedlists::version(0, 300));
    QVERIFY(writeFile(path, old));
    if (fault == InPlaceFault::FullExt2WithoutReservations) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const bool reserves = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 16) == 0;
        ::close(fd);
        if (reserves)
            qInfo("This kernel's ext2 reserves room after all; the save takes the usual path");
    }
    if (fault == InPlaceFault::FullTmpfs || fault == InPlaceFault::FullExt2WithoutReservations)
        fillUp(folder);
    const QStringList before = entries(folder);
    Undo unlock;
    if (const char* why = lockAgainstWrites(folder, unlock))
        QSKIP(why);

    QString reason;
    if (fault == InPlaceFault::FullTmpfs || fault == InPlaceFault::FullExt2WithoutReservations) {
        searchlistfile::FileState fileState;
        QVERIFY(searchlistfile::load(path, fileState));
        reason = searchlistfile::save(path, savedlists::version(1, 2000), fileState,
                                      {QDateTime::currentDateTime(), state.path(), {}});
    } else {
        // The limit holds for a whole process: the saver takes it, the test goes on without.
        const bool grows = fault == InPlaceFault::FileSizeLimitAsTheListGrows;
        const int rows = grows ? 600 : 200;
        const qint64 newSize = searchlistfile::serialize(savedlists::version(1, rows)).size();
        QVERIFY(grows ? newSize > old.size() : newSize < old.size());
        const qint64 limit = grows ? old.size() : newSize / 2;
        QProcess saver;
        // SIGXFSZ at its default action, as a shell's ulimit -f leaves it.
        saver.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
        saver.start(QStringLiteral(FAULTS_SAVER),
                    {"in-place", path, state.path(), QString::number(rows), QString::number(limit),
                     grows ? "now" : "at-write"});
        QVERIFY2(saver.waitForFinished(60000), qPrintable(saver.errorString()));
        QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(saver.exitCode(), 0);
        reason = QString::fromLocal8Bit(saver.readAllStandardOutput()).trimmed();
        QVERIFY2(reason.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(reason));
    }
    unlock.now();

    QVERIFY2(!reason.isEmpty(), "the save went through");
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(folder), before);
    // The old list is back in its place, so its kept copy is gone.
    QCOMPARE(entries(state.path()), QStringList());
}

void TestListFileFaults::failedSaveOnAFullDiskTakesBackTheChangedCopy()
{
    // Another program's version gets a second name beside the list, then the new list finds no
    // room: the name goes again, and the file stays theirs.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    Undo unmount;
    if (const char* why = mountSmallTmpfs(folder, "size=64k", unmount))
        QSKIP(why);
    const QString path = folder + "/search.txt";
    QVERIFY(writeFile(path, kOldList));
    searchlistfile::FileState fileState;
    QVERIFY(searchlistfile::load(path, fileState));
    const QByteArray theirs = "Theirs\r\nNew\r\nNew\r\nhttp://c/\r\n";
    QVERIFY(writeFile(path, theirs));
    fillUp(folder);

    const QString reason = searchlistfile::save(path, savedlists::version(1, 2000), fileState);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(readAll(path), theirs);
    QCOMPARE(entries(folder), QStringList({"filler", "search.txt"}));
}

void TestListFileFaults::windowKeepsAHandEditMadeWhileItRuns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("search.txt");
    QVERIFY(writeFile(path, kOldList));
    FakeDesktopServices services;
    services.identity.directory = dir.path();
    ScriptedHttpClient client;
    frmMain w(services, client);
    QCOMPARE(w.model()->rowCount(), 2);
    // Edited in a text editor while the window is open: a third search.
    const QByteArray edited = kOldList + "Medals\r\nNew\r\nNew\r\nhttp://c/?q=medal\r\n";
    QVERIFY(writeFile(path, edited));
    w.model()->removeRowAt(0);
    w.close();

    QCOMPARE(services.questions, QStringList());
    QCOMPARE(readAll(path), searchlistfile::serialize(w.model()->rows()));
    const QStringList aside = QDir(dir.path()).entryList({"search.txt.changed-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression("^search\\.txt\\.changed-\\d{8}-\\d{6}$")
                 .match(aside.first())
                 .hasMatch(),
             qPrintable(aside.first()));
    QCOMPARE(readAll(dir.filePath(aside.first())), edited);
}

QTEST_MAIN(TestListFileFaults)

#include "tst_listfilefaults.moc"
