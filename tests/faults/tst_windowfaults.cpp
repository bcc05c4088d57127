#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "list/searchlistfile.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modal.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

QByteArray page(const QByteArray& count)
{
    // Three reads of 4 KB, the count in the last, so a fetch has reads to be interrupted between.
    return QByteArray(2 * 4096, '.') + "var searchResultTotal = \"" + count + "\";";
}

// Searches a, b, c... at http://h/<name>, a blank at the end of the address asking for an alert.
struct Window : Fixture {
    explicit Window(const QList<QByteArray>& names, bool alert = false,
                    const QString& interval = "0")
        : Fixture(searchListOf(names, alert), true)
    {
        for (const QByteArray& name : names)
            client.pages["http://h/" + name] = page("12");
        client.readSizes = {4096};
        services.settings.insert("Tavrin/Misc/Timer", interval);
        open();
        window->show();
    }
    QByteArray listNow() const { return searchlistfile::serialize(window->model()->rows()); }
};

} // namespace

class TestWindowFaults : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void closedDuringAFetch_data();
    void closedDuringAFetch();
    void cancelledCloseDuringAFetch_data();
    void cancelledCloseDuringAFetch();
    void closedDuringTheAlertSound_data();
    void closedDuringTheAlertSound();
    void closedWhileTheEditorIsOpen_data();
    void closedWhileTheEditorIsOpen();
    void rowDeletedDuringItsFetch_data();
    void rowDeletedDuringItsFetch();
};

enum class Start { Execute, ExecuteAll, Tick };
Q_DECLARE_METATYPE(Start)

void TestWindowFaults::closedDuringAFetch_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("Execute") << Start::Execute << QStringList{"a=New", "b=New", "c=New"};
    QTest::newRow("Execute All") << Start::ExecuteAll << QStringList{"a=12", "b=New", "c=New"};
    QTest::newRow("automatic run") << Start::Tick << QStringList{"a=12", "b=New", "c=New"};
}

void TestWindowFaults::closedDuringAFetch()
{
    QFETCH(Start, start);
    QFETCH(QStringList, results);
    Window f({"a", "b", "c"}, false, "1");
    QByteArray atClose;
    f.client.onRead = [&](const QByteArray& address, int read) {
        if (address == "http://h/b" && read == 1) {
            atClose = f.listNow();
            f.window->close();
        }
    };
    f.select(1);
    switch (start) {
    case Start::Execute:
        f.window->ExecuteSelected();
        break;
    case Start::ExecuteAll:
        f.window->ExecuteAll();
        break;
    case Start::Tick:
        f.window->Timer1Tick();
        break;
    }
    QVERIFY(!f.window->isVisible());
    QVERIFY(!atClose.isEmpty());
    // The list as it stood at the close is the file; the fetch that was cut short wrote nothing.
    QCOMPARE(f.fileBytes(), atClose);
    QCOMPARE(f.results(), results);
    QCOMPARE(f.client.opened.last(), QByteArray("http://h/b"));
    QCOMPARE(f.client.openSessions, 0);
    QCOMPARE(f.window->RunningAll, 0);

    // Nothing more goes out once the window has closed.
    const qsizetype opened = f.client.opened.size();
    f.select(2);
    f.window->ExecuteSelected();
    f.window->ExecuteAll();
    f.window->Timer1Tick();
    QCOMPARE(f.client.opened.size(), opened);
    QCOMPARE(f.fileBytes(), atClose);
    QVERIFY(f.services.messages.isEmpty());
}

void TestWindowFaults::cancelledCloseDuringAFetch_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("Execute") << Start::Execute << QStringList{"a=New", "b=12", "c=New"};
    QTest::newRow("Execute All") << Start::ExecuteAll << QStringList{"a=12", "b=12", "c=12"};
}

void TestWindowFaults::cancelledCloseDuringAFetch()
{
    QFETCH(Start, start);
    QFETCH(QStringList, results);
    Window f({"a", "b", "c"}, false, "1");
    // The save at the close fails, and the user cancels the close.
    QVERIFY(QFile::remove(f.path()));
    QVERIFY(QDir(f.dir.path()).mkdir("search.txt"));
    f.services.questionAnswers = {DesktopServices::Answer::Cancel};
    bool closed = false;
    f.client.onRead = [&](const QByteArray& address, int read) {
        if (address == "http://h/b" && read == 1 && !closed) {
            closed = true;
            f.window->close();
        }
    };
    f.select(1);
    if (start == Start::Execute)
        f.window->ExecuteSelected();
    else
        f.window->ExecuteAll();

    QVERIFY(closed);
    QCOMPARE(f.services.questions.size(), 1);
    QVERIFY(f.window->isVisible());
    // The fetch went on to its end and wrote its row; the run went on after it.
    QCOMPARE(f.results(), results);
    QCOMPARE(f.client.openSessions, 0);
    QVERIFY(f.window->findChild<QTimer*>("Timer1")->isActive());
    f.select(0);
    const qsizetype opened = f.client.opened.size();
    f.window->ExecuteSelected();
    QCOMPARE(f.client.opened.size(), opened + 1);
    QCOMPARE(f.results().first(), QStringLiteral("a=12"));

    // Once the cause is gone, the close writes the list with every outcome.
    QVERIFY(QDir(f.path()).removeRecursively());
    f.window->close();
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.fileBytes(), f.listNow());
    QCOMPARE(f.services.questions.size(), 1);
}

void TestWindowFaults::closedDuringTheAlertSound_data()
{
    QTest::addColumn<Start>("start");
    QTest::newRow("Execute All") << Start::ExecuteAll;
    QTest::newRow("the tick's reminder") << Start::Tick;
}

void TestWindowFaults::closedDuringTheAlertSound()
{
    QFETCH(Start, start);
    Window f({"a", "b"}, true, "5");
    if (start == Start::Tick) {
        // Both rows found items and raised the alert; the next tick sounds it for each.
        f.window->ExecuteAll();
        QCOMPARE(f.services.sounds.size(), 2);
        f.services.sounds.clear();
        f.client.opened.clear();
    }
    QByteArray atClose;
    f.services.onSound = [&] {
        atClose = f.listNow();
        f.window->close();
    };
    if (start == Start::Tick)
        f.window->Timer1Tick();
    else
        f.window->ExecuteAll();

    QVERIFY(!f.window->isVisible());
    // No alert sounds after the one the window closed in.
    QCOMPARE(f.services.sounds.size(), 1);
    QCOMPARE(f.fileBytes(), atClose);
    if (start == Start::ExecuteAll) {
        // a's outcome went into its row before its alert, and so into the file.
        QVERIFY(atClose.startsWith("a\r\n" + f.services.timeText.toUtf8() + "\r\n12\r\n"));
        QCOMPARE(f.client.opened, QList<QByteArray>{"http://h/a"});
    } else {
        QVERIFY(f.client.opened.isEmpty());
    }
}

void TestWindowFaults::closedWhileTheEditorIsOpen_data()
{
    QTest::addColumn<bool>("saveAfterwards");
    QTest::newRow("then cancelled") << false;
    QTest::newRow("then saved") << true;
}

void TestWindowFaults::closedWhileTheEditorIsOpen()
{
    QFETCH(bool, saveAfterwards);
    Window f({"a", "b"});
    // A change that only the write on close takes to the file.
    f.select(0);
    f.window->DeleteSelected();
    const QByteArray listWithoutA = f.listNow();

    // Checks wait until the editor is closed: a failure inside its event loop would leave it up.
    bool stepRan = false;
    bool hiddenAtClose = false;
    QByteArray fileAtClose;
    QTimer::singleShot(0, [&] {
        auto* editor = activeModal<eBay>();
        if (!editor)
            return;
        stepRan = true;
        f.window->close();
        hiddenAtClose = !f.window->isVisible();
        fileAtClose = f.fileBytes();
        // The user may still finish with the editor, which is still up.
        if (saveAfterwards) {
            editor->findChild<QLineEdit*>("Text5")->setText("Coins");
            editor->findChild<QLineEdit*>("Text1")->setText("coin");
            emit editor->findChild<ButtonEx*>("Command1")->Click();
        } else {
            emit editor->findChild<ButtonEx*>("ButtonEx1")->Click();
        }
        if (editor->isVisible())
            editor->done(0);
    });
    f.window->AddSearch();
    QVERIFY(stepRan);
    QVERIFY(hiddenAtClose);
    QCOMPARE(fileAtClose, listWithoutA);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(f.window->model()->rowCount(), saveAfterwards ? 2 : 1);
    // A search saved after the close is not lost: Add writes the list again.
    QCOMPARE(f.fileBytes(), f.listNow());
    QVERIFY(f.services.messages.isEmpty());
}

void TestWindowFaults::rowDeletedDuringItsFetch_data()
{
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("the row itself") << QList<int>{1} << QStringList{"a=New", "c=New"};
    QTest::newRow("a row above it") << QList<int>{0} << QStringList{"b=12", "c=New"};
    QTest::newRow("every row") << QList<int>{2, 1, 0} << QStringList{};
}

void TestWindowFaults::rowDeletedDuringItsFetch()
{
    QFETCH(QList<int>, deleted);
    QFETCH(QStringList, results);
    Window f({"a", "b", "c"});
    f.client.onRead = [&](const QByteArray&, int read) {
        if (read != 1)
            return;
        for (int row : deleted) {
            f.select(row);
            f.window->DeleteSelected();
        }
    };
    f.select(1);
    f.window->ExecuteSelected();
    QCOMPARE(f.results(), results);
    QCOMPARE(f.client.openSessions, 0);

    f.window->close();
    QCOMPARE(f.fileBytes(), f.listNow());
    QCOMPARE(searchlistfile::parse(f.fileBytes()).size(), results.size());
}

QTEST_MAIN(TestWindowFaults)

#include "tst_windowfaults.moc"
