// Mouse input goes through the window, as the pointer of a real display would deliver it.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/frmmain.h"
#include "app/mmain.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "list/searchlistfile.h"
#include "platform/qtdesktopservices.h"
#include "runs/httpclient.h"
#include "tests/support/filefaults.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modal.h"
#include "tests/support/testhttpserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <signal.h>

#include <functional>

namespace {

using namespace filefaults;
using Answer = DesktopServices::Answer;

const QByteArray kRows = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://h/coins\r\n"
                         "Stamps\r\nNew\r\nNew\r\nhttp://h/stamps \r\n";

// Polls until the condition holds or the process has ended; the deadline only keeps a broken
// build from hanging the test.
bool waitFor(const std::function<bool()>& condition, const QProcess& process)
{
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// A window over a program folder whose search.txt is a folder: every save fails until the test
// takes the folder away. The rows are put into the list by hand.
struct Blocked : Fixture {
    Blocked()
    {
        QDir(dir.path()).mkpath("search.txt/inside");
        open();
        window->model()->appendRows(searchlistfile::parse(kRows));
    }
    bool blocked() const { return QFileInfo(path()).isDir(); }
    void unblock() const { QDir(path()).removeRecursively(); }
};

enum class Condition { Writable, FolderInTheWay, FileCantBeReplaced };

} // namespace

Q_DECLARE_METATYPE(Condition)

class TestClosing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void failedSaveAtCloseAsks_data();
    void failedSaveAtCloseAsks();
    void cancelAtTheQuestionKeepsTheMinuteTicks();
    void addAndEditStillTellOnce();
    void questionBox_data();
    void questionBox();
    void endOfTheSessionSavesWithoutAsking_data();
    void endOfTheSessionSavesWithoutAsking();
    void endClosesAnOpenEditor();
    void handEditWhileOpenIsKeptAside();
    void signalEndsTheProgramAsExitDoes_data();
    void signalEndsTheProgramAsExitDoes();
};

void TestClosing::failedSaveAtCloseAsks_data()
{
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<QList<int>>("answers");
    // The cause of the failure goes away while the first question is up.
    QTest::addColumn<bool>("fixedMeanwhile");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closes");
    const int retry = int(Answer::Retry), discard = int(Answer::Discard),
              cancel = int(Answer::Cancel);
    for (const bool byExit : {true, false}) {
        const QByteArray way = byExit ? "Exit: " : "close box: ";
        QTest::newRow(way + "Discard closes without saving")
            << byExit << QList<int>{discard} << false << 1 << true;
        QTest::newRow(way + "Cancel keeps the window")
            << byExit << QList<int>{cancel} << false << 1 << false;
        QTest::newRow(way + "Retry saves and closes")
            << byExit << QList<int>{retry} << true << 1 << true;
        QTest::newRow(way + "Retry fails and asks again, Discard")
            << byExit << QList<int>{retry, discard} << false << 2 << true;
        QTest::newRow(way + "Retry fails and asks again, Cancel")
            << byExit << QList<int>{retry, cancel} << false << 2 << false;
    }
}

void TestClosing::failedSaveAtCloseAsks()
{
    QFETCH(bool, byExit);
    QFETCH(QList<int>, answers);
    QFETCH(bool, fixedMeanwhile);
    QFETCH(int, questions);
    QFETCH(bool, closes);
    Blocked f;
    for (int answer : answers)
        f.services.questionAnswers << Answer(answer);
    if (fixedMeanwhile)
        f.services.onQuestion = [&] { f.unblock(); };
    frmMain& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<SavedSearch> rows = w.model()->rows();

    if (byExit) {
        QTest::mouseClick(f.child<ButtonEx>("ButtonEx4"), Qt::LeftButton);
    } else {
        // The window system's close, as from the close box.
        w.windowHandle()->close();
    }

    QCOMPARE(f.services.questions.size(), questions);
    QVERIFY(f.services.messages.isEmpty());
    // The question names the file, and the reason on the line after it.
    const QString question = f.services.questions.first();
    QVERIFY2(question.contains(QDir::toNativeSeparators(f.path())), qPrintable(question));
    QVERIFY2(!question.section('\n', 1, 1).trimmed().isEmpty(), qPrintable(question));
    QCOMPARE(w.isVisible(), !closes);
    QCOMPARE(w.model()->rows(), rows);
    if (fixedMeanwhile)
        QCOMPARE(f.fileBytes(), kRows);
    else
        QVERIFY(f.blocked());
}

void TestClosing::cancelAtTheQuestionKeepsTheMinuteTicks()
{
    Fixture f;
    QDir(f.dir.path()).mkpath("search.txt/inside");
    f.services.settings.insert("Tavrin/Misc/Timer", "2");
    frmMain& w = f.open();
    w.model()->appendRows(searchlistfile::parse(kRows));
    SavedSearch alerting = w.model()->row(1);
    alerting.icon = RowIcon::Alert;
    w.model()->replaceRow(1, alerting);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* timer = w.findChild<QTimer*>("Timer1");
    QVERIFY(timer);
    // Some of the first minute has gone, so that a timer started afresh would show it.
    QTRY_VERIFY(timer->remainingTime() < 59990);
    const int before = timer->remainingTime();

    f.services.questionAnswers = {Answer::Cancel};
    bool tickingDuringQuestion = false;
    f.services.onQuestion = [&] {
        tickingDuringQuestion = timer->isActive();
        // A minute ends while the question is up.
        w.Timer1Tick();
    };
    w.close();

    QCOMPARE(f.services.questions.size(), 1);
    QVERIFY(w.isVisible());
    QVERIFY(tickingDuringQuestion);
    // The tick inside the question was skipped whole: no alert, no minute counted.
    QCOMPARE(f.services.sounds, QStringList());
    QCOMPARE(w.MinutesLeft, 2);
    QCOMPARE(f.countdown(), QStringLiteral("2 minutes until next run..."));
    // The timer goes on in the phase it had: the next minute ends no later than before.
    QVERIFY(timer->isActive());
    QVERIFY2(timer->remainingTime() <= before,
             qPrintable(QStringLiteral("%1 > %2").arg(timer->remainingTime()).arg(before)));
    // And the ticks after the question count again.
    w.Timer1Tick();
    QCOMPARE(f.services.sounds, QStringList{"SOUND.WAV"});
    QCOMPARE(w.MinutesLeft, 1);
}

void TestClosing::addAndEditStillTellOnce()
{
    Blocked f;
    frmMain& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTimer::singleShot(0, [] {
        auto* editor = activeModal<eBay>();
        if (!editor)
            return;
        editor->findChild<QLineEdit*>("Text1")->setText("coin");
        emit editor->findChild<ButtonEx*>("Command1")->Click();
    });
    w.AddSearch();
    QCOMPARE(w.model()->rowCount(), 3);
    QCOMPARE(f.services.messages.size(), 1);
    QVERIFY(f.services.messages.first().contains("kept while Tavrin runs"));
    QVERIFY(f.services.questions.isEmpty());
    QVERIFY(w.isVisible());
}

void TestClosing::questionBox_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    QTest::newRow("Retry") << "Retry" << int(Answer::Retry);
    QTest::newRow("Discard") << "Discard" << int(Answer::Discard);
    QTest::newRow("Cancel") << "Cancel" << int(Answer::Cancel);
    QTest::newRow("Escape") << "Escape" << int(Answer::Cancel);
    QTest::newRow("the box's close box") << "close box" << int(Answer::Cancel);
}

void TestClosing::questionBox()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDesktopServices services;
    QWidget parent;
    parent.show();
    QString title, text;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = activeModal<QMessageBox>();
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        QVERIFY(box->icon() == QMessageBox::NoIcon);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        if (press == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (press == "close box") {
            box->windowHandle()->close();
        } else {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == press)
                    button->click();
            }
        }
        // A box that is still up would hold the test; it fails below.
        if (box->isVisible())
            box->done(-1);
    });
    const Answer given = services.AskRetryDiscardCancel(&parent, "The list could not be saved.");
    QCOMPARE(title, QStringLiteral("Tavrin"));
    QCOMPARE(text, QStringLiteral("The list could not be saved."));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Cancel", "Discard", "Retry"}));
    QCOMPARE(int(given), answer);
}

void TestClosing::endOfTheSessionSavesWithoutAsking_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("the list is written") << true;
    QTest::newRow("the list can't be written") << false;
}

void TestClosing::endOfTheSessionSavesWithoutAsking()
{
    QFETCH(bool, writable);
    auto* manager = qApp->findChild<QSessionManager*>();
    if (!manager)
        QSKIP("This Qt keeps no session manager");
    Blocked f;
    if (writable)
        f.unblock();
    frmMain& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A change that only the closing path takes to the file.
    f.select(0);
    w.DeleteSelected();
    PoliteEnd politeEnd(w);
    if (!writable)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Tavrin: the search list could not be saved"));

    emit qApp->commitDataRequest(*manager);

    QVERIFY(!w.isVisible());
    QVERIFY(f.services.questions.isEmpty());
    QVERIFY(f.services.messages.isEmpty());
    if (writable)
        QCOMPARE(f.fileBytes(), searchlistfile::serialize(w.model()->rows()));
    else
        QVERIFY(f.blocked());
}

void TestClosing::endClosesAnOpenEditor()
{
    Fixture f(kRows, true);
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.select(0);
    w.DeleteSelected();
    // The end comes while the editor is open, with a search typed but not saved.
    bool ended = false;
    QTimer::singleShot(0, [&] {
        auto* editor = activeModal<eBay>();
        if (!editor)
            return;
        editor->findChild<QLineEdit*>("Text1")->setText("coin");
        w.endUnattended();
        ended = !editor->isVisible() && !w.isVisible();
        if (editor->isVisible())
            editor->done(0);
    });
    w.AddSearch();
    QVERIFY(ended);
    // The editor closed as by its close box: nothing added, and the list written once, at the end.
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(f.fileBytes(), searchlistfile::serialize(w.model()->rows()));
    QVERIFY(f.services.messages.isEmpty());
    QVERIFY(f.services.questions.isEmpty());
}

// Another program (a text editor, a synced copy) writes the list while the window is open: the
// window's save at close keeps that version beside the list before it writes its own.
void TestClosing::handEditWhileOpenIsKeptAside()
{
    Fixture f(kRows, true);
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QByteArray edited = searchListOf({"typed", "by", "hand"});
    {
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(edited), edited.size());
    }
    f.select(0);
    w.DeleteSelected();

    QVERIFY(w.close());

    const QStringList aside = QDir(f.dir.path()).entryList({"search.txt.changed-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(filefaults::readAll(f.dir.filePath(aside.first())), edited);
    QCOMPARE(f.fileBytes(), searchlistfile::serialize(w.model()->rows()));
    QVERIFY(f.services.messages.isEmpty());
    QVERIFY(f.services.questions.isEmpty());
}

void TestClosing::signalEndsTheProgramAsExitDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<Condition>("condition");
    // A signal ignored when the program starts, sent before the one that ends it; 0 for none.
    QTest::addColumn<int>("ignored");
    QTest::newRow("SIGTERM") << SIGTERM << Condition::Writable << 0;
    QTest::newRow("SIGINT") << SIGINT << Condition::Writable << 0;
    QTest::newRow("SIGHUP") << SIGHUP << Condition::Writable << 0;
    QTest::newRow("SIGTERM, the file can't be replaced")
        << SIGTERM << Condition::FileCantBeReplaced << 0;
    QTest::newRow("SIGTERM, a folder in the file's place")
        << SIGTERM << Condition::FolderInTheWay << 0;
    QTest::newRow("SIGHUP ignored from the start (nohup), SIGTERM ends")
        << SIGTERM << Condition::Writable << SIGHUP;
    QTest::newRow("SIGINT ignored from the start (a shell's background job), SIGHUP ends")
        << SIGHUP << Condition::Writable << SIGINT;
    QTest::newRow("SIGTERM ignored from the start, SIGINT ends")
        << SIGINT << Condition::Writable << SIGTERM;
}

void TestClosing::signalEndsTheProgramAsExitDoes()
{
    QFETCH(int, signal);
    QFETCH(Condition, condition);
    QFETCH(int, ignored);
    TestHttpServer server;
    QVERIFY(server.isListening());
    TestHttpServer::Reply counted;
    counted.body = "<script>var searchResultTotal = \"7\";</script>";
    server.serve("/b", counted);
    // A page without a count that never ends: the run is under way when the signal comes.
    TestHttpServer::Reply endless;
    endless.body = QByteArray(ReadSize, '.');
    endless.endless = true;
    endless.pieceSize = ReadSize;
    endless.pieceDelayMs = 20;
    server.serve("/c", endless);

    QTemporaryDir folder;
    QTemporaryDir config;
    QVERIFY(folder.isValid() && config.isValid());
    const QString path = folder.filePath("search.txt");
    QByteArray list;
    for (const char* name : {"a", "b", "c"})
        list +=
            QByteArray(name) + "\r\nNew\r\nNew\r\n" + server.url(QByteArray("/") + name) + "\r\n";
    Undo release;
    if (condition == Condition::FolderInTheWay) {
        QVERIFY(QDir().mkpath(path + "/inside"));
    } else {
        QVERIFY(writeFile(path, list));
        if (condition == Condition::FileCantBeReplaced) {
            if (!setImmutable(path, true))
                QSKIP("The immutable attribute can't be set here (file system or capability)");
            release.step = [path] { setImmutable(path, false); };
        }
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    // The lock that keeps a second window off the list goes into folders of the test's.
    env.insert("XDG_RUNTIME_DIR", config.filePath("runtime"));
    env.insert("XDG_STATE_HOME", config.filePath("state"));
    child.setProcessEnvironment(env);
    if (ignored != 0)
        child.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(POLITEEND_CHILD), {folder.path()});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY2(waitFor([&] { return child.canReadLine(); }, child), "the child did not start");
    QCOMPARE(child.readLine(), QByteArray("running\n"));
    if (condition != Condition::FolderInTheWay) {
        // The signal comes once b has its count in its row and c's page is coming in.
        QVERIFY2(waitFor([&] { return child.canReadLine(); }, child), "b did not run");
        QCOMPARE(child.readLine(), QByteArray("ran b\n"));
        QVERIFY2(waitFor(
                     [&] {
                         const auto requests = server.requests();
                         return requests.size() == 2 && requests[1].bodyBytesSent > 0;
                     },
                     child),
                 "the run did not reach c");
    }

    if (ignored != 0) {
        // The program catches the others and leaves the ignored one ignored, so that the
        // signal, sent now, goes nowhere.
        const QByteArray status =
            filefaults::readAll(QStringLiteral("/proc/%1/status").arg(child.processId()));
        const auto mask = [&status](const char* name) {
            const QRegularExpressionMatch line =
                QRegularExpression(QStringLiteral("\\n%1:\\s*([0-9a-f]+)").arg(name))
                    .match(QString::fromLatin1(status));
            return line.hasMatch() ? line.captured(1).toULongLong(nullptr, 16) : 0ULL;
        };
        const auto bit = [](int s) { return 1ULL << (s - 1); };
        QVERIFY2(mask("SigIgn") & bit(ignored), status.constData());
        QVERIFY2(!(mask("SigCgt") & bit(ignored)), status.constData());
        QVERIFY2(mask("SigCgt") & bit(signal), status.constData());
        QCOMPARE(::kill(child.processId(), ignored), 0);
        QCOMPARE(child.state(), QProcess::Running);
    }
    QCOMPARE(::kill(child.processId(), signal), 0);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    switch (condition) {
    case Condition::Writable: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<SavedSearch> rows = searchlistfile::parse(file.readAll());
        // a deleted, b's run in, c's run ended without an outcome.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("b"));
        QCOMPARE(rows[0].result, QStringLiteral("7"));
        QVERIFY(rows[0].lastRun != QStringLiteral("New"));
        QCOMPARE(rows[1].name, QStringLiteral("c"));
        QCOMPARE(rows[1].lastRun, QStringLiteral("New"));
        QCOMPARE(rows[1].result, QStringLiteral("New"));
        QCOMPARE(rows[1].address, QString::fromLatin1(server.url("/c")));
        break;
    }
    case Condition::FileCantBeReplaced: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), list);
        break;
    }
    case Condition::FolderInTheWay:
        QVERIFY(QFileInfo(path).isDir());
        break;
    }
    // Nothing half-written is left beside it.
    QStringList left = QDir(folder.path()).entryList(QDir::Files);
    left.removeAll("search.txt");
    // The run history keeps its own files there.
    left.removeIf([](const QString& name) { return name.startsWith("history.sqlite"); });
    QCOMPARE(left, QStringList{});
}

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
