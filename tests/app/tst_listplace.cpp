#include "app/frmmain.h"
#include "app/listplace.h"
#include "history/historystore.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/locations.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/filefaults.h"
#include "tests/support/scriptedhttpclient.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace filefaults;

namespace {

const QByteArray kList = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://h/coins\r\n"
                         "Stamps\r\nNew\r\nNew\r\nhttp://h/stamps \r\n";

// The recording services, with the user's data folder found as the program finds it: beside a
// portable program the user may write to, else in the data home.
struct RuleServices : FakeDesktopServices {
    QString dataHome;
    QString DataDirectory() override
    {
        return locations::userDataFolder(identity.directory,
                                         locations::isWritableFolder(identity.directory), dataHome);
    }
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

// A program folder and a data home in a folder of the test's.
struct Place {
    QTemporaryDir dir;
    RuleServices services;
    ScriptedHttpClient client;
    Undo unlock;

    explicit Place(const QString& programFolder = "program")
    {
        services.identity.directory = dir.filePath(programFolder);
        services.dataHome = dir.filePath("data");
        QDir().mkpath(services.identity.directory);
        QDir().mkpath(services.dataHome);
    }
    QString program(const QString& name = {}) const
    {
        return name.isEmpty() ? services.identity.directory
                              : services.identity.directory + "/" + name;
    }
    QString data() const { return services.dataHome + "/Tavrin"; }
    // Makes the program's folder refuse new files, as a read-only medium or a folder of someone
    // else's does; the reason it can't, for the test to skip with.
    const char* lockProgramFolder()
    {
        const QString folder = program();
        // Root may write into any folder its permissions close; only the immutable mark stops it.
        if (::geteuid() == 0) {
            if (!setImmutable(folder, true))
                return "The immutable attribute can't be set here (file system or capability)";
            unlock.step = [folder] { setImmutable(folder, false); };
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            unlock.step = [folder] {
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            };
        }
        return locations::isWritableFolder(folder) ? "The folder can't be made read-only" : nullptr;
    }
    // After the window's close: its rows went into the list in the program's folder, in place,
    // without a question, a message or a file anywhere else.
    void checkSavedInPlace(const QList<SavedSearch>& rows) const
    {
        QCOMPARE(services.messages, QStringList());
        QCOMPARE(services.questions, QStringList());
        QCOMPARE(readAll(program("search.txt")), searchlistfile::serialize(rows));
        QCOMPARE(entries(program()), QStringList{"search.txt"});
        QCOMPARE(entries(services.dataHome), QStringList());
    }
};

} // namespace

class TestListPlace : public QObject {
    Q_OBJECT

public:
    // The history of a list whose folder refuses new files goes into a state folder of the test's.
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        static QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    }

private slots:
    void decidedOnceAtTheStart_data();
    void decidedOnceAtTheStart();
    void folderLockedDuringTheSessionKeepsTheListInPlace();
    void readOnlyCopyShowsAndSavesItsOwnList();
};

void TestListPlace::decidedOnceAtTheStart_data()
{
    QTest::addColumn<QString>("beside"); // what stands as search.txt beside the program
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("list");    // "program" or "data"
    QTest::addColumn<QString>("history"); // "program", "data" or "state"
    QTest::newRow("a list beside a copy") << "file" << false << false << "program"
                                          << "program";
    QTest::newRow("a list beside a read-only copy") << "file" << true << false << "program"
                                                    << "state";
    QTest::newRow("no list beside a copy") << "" << false << false << "program"
                                           << "program";
    QTest::newRow("no list beside a read-only copy") << "" << true << false << "data"
                                                     << "data";
    QTest::newRow("no list beside an installed program") << "" << false << true << "data"
                                                         << "data";
    QTest::newRow("a list beside an installed program, read-only")
        << "file" << true << true << "program"
        << "state";
    QTest::newRow("a folder in the list's place, read-only") << "folder" << true << false << "data"
                                                             << "data";
    QTest::newRow("a pipe in the list's place, read-only") << "pipe" << true << false << "program"
                                                           << "state";
}

void TestListPlace::decidedOnceAtTheStart()
{
    QFETCH(QString, beside);
    QFETCH(bool, readOnly);
    QFETCH(bool, installed);
    QFETCH(QString, list);
    QFETCH(QString, history);
    Place p("usr/bin");
    if (installed)
        QVERIFY(QDir().mkpath(p.dir.filePath("usr/share/tavrin")));
    const QString besideList = p.program("search.txt");
    if (beside == "file")
        QVERIFY(writeFile(besideList, kList));
    else if (beside == "folder")
        QVERIFY(QDir().mkpath(besideList));
    else if (beside == "pipe")
        QVERIFY(::mkfifo(QFile::encodeName(besideList).constData(), 0600) == 0);
    if (readOnly) {
        if (const char* why = p.lockProgramFolder())
            QSKIP(why);
    }

    const ListPlace place = ListPlace::decide(p.services);
    const QString folder = list == "program" ? p.program() : p.data();
    QCOMPARE(place.listFile, folder + "/search.txt");
    const QString historyFolder = history == "program" ? p.program()
                                  : history == "data"  ? p.data()
                                                       : locations::stateFolder();
    QCOMPARE(place.historyFile, historyFolder + "/history.sqlite");
    if (history == "state")
        QVERIFY(QFileInfo(historyFolder).isDir());
}

void TestListPlace::folderLockedDuringTheSessionKeepsTheListInPlace()
{
    Place p;
    QVERIFY(writeFile(p.program("search.txt"), kList));
    frmMain w(p.services, p.client);
    QCOMPARE(w.model()->rowCount(), 2);
    w.model()->removeRowAt(0);
    w.model()->append({"Medals", "New", "New", "http://h/medals", RowIcon::Plain});

    // A remount or a permission change while the program runs.
    if (const char* why = p.lockProgramFolder())
        QSKIP(why);
    w.close();
    p.unlock.now();
    p.checkSavedInPlace(w.model()->rows());
}

void TestListPlace::readOnlyCopyShowsAndSavesItsOwnList()
{
    Place p;
    QVERIFY(writeFile(p.program("search.txt"), kList));
    if (const char* why = p.lockProgramFolder())
        QSKIP(why);
    frmMain w(p.services, p.client);
    QCOMPARE(w.listFilePath(), p.program("search.txt"));
    QCOMPARE(w.model()->rows(), searchlistfile::parse(kList));
    QCOMPARE(w.history().path(), locations::stateFolder() + "/history.sqlite");
    w.model()->removeRowAt(1);

    w.close();
    p.unlock.now();
    p.checkSavedInPlace(w.model()->rows());
}

QTEST_MAIN(TestListPlace)
#include "tst_listplace.moc"
