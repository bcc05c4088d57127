#include "app/frmmain.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/filefaults.h"
#include "tests/support/scriptedhttpclient.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

using namespace filefaults;

const QByteArray kList = "Coins\r\nNew\r\nNew\r\nhttp://h/a\r\n"
                         "Stamps\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://h/b \r\n";

enum class Fault {
    ReadOnlyFolder,
    ReadOnlyFolderWithHistory,
    ReadOnlyFileSystem,
    FullFileSystem,
    NotADatabase,
    DamagedDatabase,
    DeletedWhileRunning,
};

QByteArray page(const QByteArray& count)
{
    return "<html><script>var searchResultTotal = \"" + count + "\";</script></html>";
}

// A history of a few runs, written and closed, as an earlier session of the program leaves it.
void writeHistory(const QString& path)
{
    HistoryStore store(path);
    for (int i = 0; i < 3; ++i)
        store.record(QStringLiteral("http://h/old%1").arg(i), "Old", {"1", 200, ""});
}

QStringList s_historyLines;
QtMessageHandler s_previousHandler = nullptr;

void captureHistoryLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("Run history")))
        s_historyLines << text;
    s_previousHandler(type, context, text);
}

QStringList results(const frmMain& w)
{
    QStringList r;
    for (const SavedSearch& row : w.model()->rows())
        r << row.name + "=" + row.result;
    return r;
}

QStringList stretchesOf(HistoryStore& store, const QString& address)
{
    QStringList r;
    for (const Stretch& s : store.stretches(address))
        r << s.outcome.result + "x" + QString::number(s.runs);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestHistoryFaults : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        QStandardPaths::setTestModeEnabled(true);
        takeOwnMounts();
    }

private slots:
    void init()
    {
        s_historyLines.clear();
        s_previousHandler = qInstallMessageHandler(captureHistoryLines);
    }
    void cleanup() { qInstallMessageHandler(s_previousHandler); }
    void runsGoOnWhateverBecomesOfTheHistory_data();
    void runsGoOnWhateverBecomesOfTheHistory();
};

void TestHistoryFaults::runsGoOnWhateverBecomesOfTheHistory_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("read-only folder") << Fault::ReadOnlyFolder << "can't be opened";
    QTest::newRow("read-only folder with a history")
        << Fault::ReadOnlyFolderWithHistory << "can't be opened";
    QTest::newRow("read-only file system") << Fault::ReadOnlyFileSystem << "can't be opened";
    QTest::newRow("file system full after the first pass")
        << Fault::FullFileSystem << "can't be written";
    QTest::newRow("not a database") << Fault::NotADatabase << "is damaged";
    QTest::newRow("damaged database") << Fault::DamagedDatabase << "is damaged";
    QTest::newRow("deleted after the first pass") << Fault::DeletedWhileRunning << "has gone";
}

void TestHistoryFaults::runsGoOnWhateverBecomesOfTheHistory()
{
    QFETCH(Fault, fault);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    const QString list = folder + "/search.txt";
    const QString history = folder + "/history.sqlite";

    Undo unmount;
    if (fault == Fault::ReadOnlyFileSystem || fault == Fault::FullFileSystem) {
        if (const char* why = mountSmallTmpfs(folder, "size=128k", unmount))
            QSKIP(why);
    }
    QVERIFY(writeFile(list, kList));

    Undo release;
    switch (fault) {
    case Fault::ReadOnlyFolderWithHistory:
        writeHistory(history);
        [[fallthrough]];
    case Fault::ReadOnlyFolder:
        if (!setImmutable(folder, true))
            QSKIP("The immutable attribute can't be set here (file system or capability)");
        release.step = [folder] { setImmutable(folder, false); };
        break;
    case Fault::ReadOnlyFileSystem:
        QVERIFY(remountReadOnly(folder, "size=128k"));
        break;
    case Fault::NotADatabase:
        QVERIFY(writeFile(history, QByteArray("this is no database\n").repeated(300)));
        break;
    case Fault::DamagedDatabase:
        // The header stays; the schema and the rows after it are noise.
        writeHistory(history);
        QVERIFY(writeFile(history, QByteArray(2 * 4096, '\x5a'), 100));
        break;
    case Fault::FullFileSystem:
    case Fault::DeletedWhileRunning:
        break;
    }

    FakeDesktopServices services;
    services.identity.directory = folder;
    ScriptedHttpClient client;
    client.pages["http://h/a"] = page("3");
    client.pages["http://h/b"] = page("5");
    {
        // The history where the faults are, beside the list, wherever a start would put it.
        frmMain w(services, client, ListPlace{list, history});
        w.ExecuteAll();
        QCOMPARE(results(w), (QStringList{"Coins=3", "Stamps=5"}));
        if (fault == Fault::FullFileSystem)
            fillUp(folder);
        if (fault == Fault::DeletedWhileRunning) {
            QVERIFY(QFile::exists(history));
            QVERIFY(QFile::remove(history));
        }
        client.pages["http://h/a"] = page("4");
        for (int pass = 0; pass < 2; ++pass) {
            services.timeText = QStringLiteral("pass %1").arg(pass);
            w.ExecuteAll();
            // The rows take their outcomes as always.
            QCOMPARE(results(w), (QStringList{"Coins=4", "Stamps=5"}));
            QCOMPARE(w.model()->row(0).lastRun, services.timeText);
        }
        w.list()->setCurrentIndex(w.model()->index(1, 0));
        w.ExecuteSelected();
        QCOMPARE(w.model()->row(1).result, QStringLiteral("5"));

        // Where a new history could be started, it holds what came after the fault.
        switch (fault) {
        case Fault::NotADatabase:
        case Fault::DamagedDatabase:
            QCOMPARE(stretchesOf(w.history(), "http://h/a"), (QStringList{"4x2", "3x1"}));
            QCOMPARE(stretchesOf(w.history(), "http://h/b "), (QStringList{"5x4"}));
            break;
        case Fault::DeletedWhileRunning:
            QCOMPARE(stretchesOf(w.history(), "http://h/a"), (QStringList{"4x2"}));
            break;
        default:
            break;
        }
    }

    // Nothing asked the user anything, and one line went to the log.
    QCOMPARE(services.messages, QStringList());
    QCOMPARE(s_historyLines.size(), 1);
    QVERIFY2(s_historyLines.first().contains(logged), qPrintable(s_historyLines.first()));
    QVERIFY2(s_historyLines.first().contains(QDir::toNativeSeparators(history)),
             qPrintable(s_historyLines.first()));
    // Runs never write the list file, and the history's troubles don't either.
    QCOMPARE(readAll(list), kList);

    const QStringList aside =
        QDir(folder).entryList({"history.sqlite.corrupt-*"}, QDir::Files | QDir::Hidden);
    if (fault == Fault::NotADatabase || fault == Fault::DamagedDatabase) {
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression("^history\\.sqlite\\.corrupt-\\d{8}-\\d{6}$")
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
    } else {
        QCOMPARE(aside, QStringList());
    }
}

QTEST_MAIN(TestHistoryFaults)

#include "tst_historyfaults.moc"
