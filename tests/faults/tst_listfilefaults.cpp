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

#include <sys/stat.h>

namespace {

using namespace filefaults;

const QByteArray kOldList = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://a/?q=coin\r\n"
                            "Stamps\r\nNew\r\nNew\r\nhttp://b/?q=stamp \r\n";

enum class Condition {
    ImmutableFolderAndFile,
    ImmutableFile,
    ReadOnlyFileSystem,
    FullFileSystem,
    FolderInTheWay
};

} // namespace

Q_DECLARE_METATYPE(Condition)

class TestListFileFaults : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        takeOwnMounts();
    }

private slots:
    void failedSaveKeepsTheOldFileAndTellsOnce_data();
    void failedSaveKeepsTheOldFileAndTellsOnce();
    void killedWhileSavingLeavesOneVersionWhole();
    void lockedFolderSavesInPlace();
    void pipeAsTheListNeitherBlocksNorIsLost();
    void unreadableFileInALockedFolderStaysAndTheSaveFails();
    void windowWritesBackInTheEncodingItRead();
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

    if (!setImmutable(folder, true))
        QSKIP("The immutable attribute can't be set here (file system or capability)");
    Undo release{[folder] { setImmutable(folder, false); }};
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
    if (!setImmutable(folder, true))
        QSKIP("The immutable attribute can't be set here (file system or capability)");
    Undo release{[folder] { setImmutable(folder, false); }};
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

    // A name that Windows-1252 can't hold turns the whole file into UTF-8.
    {
        frmMain w(services, client);
        w.model()->append(
            {QStringLiteral("\u0141\u00f3d\u017a"), "New", "New", "http://c/", RowIcon::Plain});
        w.close();
    }
    QCOMPARE(readAll(path),
             QByteArray("Caf\xc3\xa9\r\n1/2/26\r\n3\r\nhttp://a/?q=caf\xc3\xa9\r\n"
                        "\xe2\x80\x9c"
                        "Coins\xe2\x80\x9d \xe2\x82\xac\r\nNew\r\nNew\r\nhttp://b/ \r\n"
                        "\xc5\x81\xc3\xb3"
                        "d\xc5\xba\r\nNew\r\nNew\r\nhttp://c/\r\n"));
    QCOMPARE(services.messages, QStringList());
}

QTEST_MAIN(TestListFileFaults)

#include "tst_listfilefaults.moc"
