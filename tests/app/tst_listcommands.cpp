/*
 * Runs the main window's list commands (add, edit, delete, open, execute) against a Fixture over a
 * list file, and checks the rows and the file bytes they leave. Commands that open the modal
 * editor are scripted by calling whenEditorOpens before the command, since its zero timer fires
 * only once the editor's event loop runs. type fills a box and save clicks Command1. Rows come
 * back through f.row and the file through f.fileBytes; tests that expect no file written compare
 * it with "<missing>".
 */
#include "controls/buttonex/buttonex.h"
#include "editor/addressbuilder.h"
#include "editor/ebay.h"
#include "list/searchlistfile.h"
#include "tests/support/mainwindowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Each row is four CRLF lines: name, last run, result, address. The space ending the Stamps
// address is the alert mark; rows saved with Check2 ticked end the same way.
const QByteArray kTwoRows = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://a/?q=coin\r\n"
                            "Stamps\r\nNew\r\nNew\r\nhttp://b/?q=stamp \r\n";

// Runs the step once the editor is open and modal, from inside its event loop. An editor that a
// failed step leaves open is closed, so the command under test returns.
void whenEditorOpens(std::function<void(eBay&)> step)
{
    // A single shot at zero delay fires once the command's modal editor is running its own loop.
    QTimer::singleShot(0, [step] {
        auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
        // A modal widget that is not the editor is closed before failing, so the command returns.
        if (!editor) {
            if (QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            QFAIL("the editor is not the modal window");
        }
        step(*editor);
        // A step that failed early, or never closed the editor, still ends its modal loop here.
        if (editor->isVisible())
            editor->done(0);
    });
}

void type(eBay& editor, const char* box, const QString& text)
{
    editor.findChild<QLineEdit*>(QLatin1String(box))->setText(text);
}

void save(eBay& editor)
{
    // Emits ButtonEx's Click signal directly, as the Save button's click would.
    emit editor.findChild<ButtonEx*>("Command1")->Click();
}

} // namespace

class TestListCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void addAppendsANewRowAndWritesTheFile();
    void addCancelledChangesNothing_data();
    void addCancelledChangesNothing();
    void editChangesNameAndAddressOnly();
    void editCancelledLeavesTheRow();
    void editChangesTheRowItTookWhereverTheSelectionMoves();
    void editSavedUnchangedWritesTheSameBytes();
    void commandsOnEmptyListDoNothing();
    void doubleClickOpensThePreparedAddress();
    void doubleClickOpensOnlyWebAddresses_data();
    void doubleClickOpensOnlyWebAddresses();
};

void TestListCommands::addAppendsANewRowAndWritesTheFile()
{
    Fixture f(kTwoRows, true);
    frmMain& w = f.open();
    // Each pass scripts the editor before AddSearch opens it.
    for (int i = 0; i < 2; ++i) {
        whenEditorOpens([](eBay& e) {
            type(e, "Text5", "Coins");
            type(e, "Text1", "silver coin");
            e.findChild<QCheckBox*>("Check2")->setChecked(true);
            save(e);
        });
        w.AddSearch();
    }
    // Two searches of one name stay two rows.
    QCOMPARE(w.model()->rowCount(), 4);
    for (int i : {2, 3}) {
        QCOMPARE(f.row(i).name, QStringLiteral("Coins"));
        // A new row shows "New" as both last run and result until it is run.
        QCOMPARE(f.row(i).lastRun, QStringLiteral("New"));
        QCOMPARE(f.row(i).result, QStringLiteral("New"));
        QVERIFY(f.row(i).address.startsWith("https://www.ebay.com/sch/i.html?"));
        // The title words may be encoded with + or left with a space.
        QVERIFY(f.row(i).address.contains("silver+coin") ||
                f.row(i).address.contains("silver coin"));
        // Ticking Check2 ends the address with the alert space.
        QVERIFY(f.row(i).address.endsWith(' '));
        QCOMPARE(f.row(i).icon, RowIcon::Plain);
    }
    // The file is written after each save; it ends with the last added row's address and CRLF.
    QVERIFY(f.fileBytes().endsWith(f.row(3).address.toUtf8() + "\r\n"));
    // The rows that were already there keep their bytes.
    QVERIFY(f.fileBytes().startsWith(kTwoRows));
}

void TestListCommands::addCancelledChangesNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("close box") << "close box";
    QTest::newRow("Escape") << "Escape";
}

void TestListCommands::addCancelledChangesNothing()
{
    QFETCH(QString, way);
    Fixture f;
    frmMain& w = f.open();
    // A name left from before must be cleared by a cancelled add.
    w.SearchName = "left from before";
    whenEditorOpens([way](eBay& e) {
        type(e, "Text5", "Coins");
        type(e, "Text1", "coin");
        if (way == u"close box")
            e.close();
        else if (way == u"Escape")
            QTest::keyClick(e.findChild<QLineEdit*>("Text1"), Qt::Key_Escape);
        else
            emit e.findChild<ButtonEx*>("ButtonEx1")->Click();
        // Each way must close the editor.
        QVERIFY(!e.isVisible());
    });
    w.AddSearch();
    QCOMPARE(w.model()->rowCount(), 0);
    QCOMPARE(w.SearchName, QString());
    // A cancelled add writes no file.
    QCOMPARE(f.fileBytes(), QByteArray("<missing>"));
}

void TestListCommands::editChangesNameAndAddressOnly()
{
    Fixture f(kTwoRows, true);
    frmMain& w = f.open();
    // Row 0 starts with the Matches icon, from its result of 17, and an edit sets it back to
    // Plain.
    QCOMPARE(f.row(0).icon, RowIcon::Matches);
    f.select(0);
    whenEditorOpens([](eBay& e) {
        type(e, "Text5", "Gold coins");
        type(e, "Text1", "gold coin");
        save(e);
    });
    w.EditSearch();
    QCOMPARE(f.row(0).name, QStringLiteral("Gold coins"));
    QVERIFY(f.row(0).address.contains("gold"));
    // Editing keeps the result and last run as they were.
    QCOMPARE(f.row(0).result, QStringLiteral("17"));
    QCOMPARE(f.row(0).lastRun, QStringLiteral("1/2/26 3:04:05 PM"));
    QCOMPARE(f.row(0).icon, RowIcon::Plain);
    QVERIFY(f.fileBytes().startsWith("Gold coins\r\n1/2/26 3:04:05 PM\r\n17\r\n"));
}

void TestListCommands::editCancelledLeavesTheRow()
{
    Fixture f(kTwoRows, true);
    frmMain& w = f.open();
    f.select(1);
    // A cancelled edit must not save the name left in SearchName.
    w.SearchName = "a name an earlier Save left";
    const SavedSearch before = f.row(1);
    whenEditorOpens([](eBay& e) {
        type(e, "Text5", "Changed");
        e.close();
    });
    w.EditSearch();
    QCOMPARE(f.row(1), before);
    QCOMPARE(f.fileBytes(), kTwoRows);
}

void TestListCommands::editChangesTheRowItTookWhereverTheSelectionMoves()
{
    Fixture f(kTwoRows, true);
    frmMain& w = f.open();
    f.select(1);
    whenEditorOpens([&f](eBay& e) {
        // The editor was filled from the row: its name is in the name box.
        QCOMPARE(e.findChild<QLineEdit*>("Text5")->text(), QStringLiteral("Stamps"));
        // The selection moves to row 0 while the editor is open; the save must still go to row 1,
        // the row the edit started from.
        f.select(0);
        type(e, "Text5", "Stamps of Iceland");
        type(e, "Text1", "stamp iceland");
        save(e);
    });
    w.EditSearch();
    QCOMPARE(f.row(0).name, QStringLiteral("Coins"));
    QCOMPARE(f.row(1).name, QStringLiteral("Stamps of Iceland"));
}

void TestListCommands::editSavedUnchangedWritesTheSameBytes()
{
    // A name and title words longer than a line box takes unless told otherwise.
    QString words = QStringLiteral("\U0001F600 ");
    // The emoji takes two UTF-16 units; the words grow past 40000 and are cut back to exactly
    // 40000.
    for (int i = 0; words.size() < 40000; ++i)
        words += QStringLiteral("coin%1 ").arg(i);
    words.truncate(40000);
    // The name ends in a letter, not a space that truncation may leave.
    words.back() = u'x';
    const QString address = buildSearchAddress(SearchCriteria{.title = words,
                                                              .soundAlert = true,
                                                              .byDistance = true,
                                                              .distance = "5",
                                                              .postalCode = "AB1 2CD"});
    const QByteArray list =
        kTwoRows + words.toUtf8() + "\r\nNew\r\nNew\r\n" + address.toUtf8() + "\r\n";
    Fixture f(list, true);
    frmMain& w = f.open();
    // Row 2 is the long search added after kTwoRows.
    f.select(2);
    whenEditorOpens([](eBay& e) {
        // Whatever the file can hold fits in a box.
        for (const char* box : {"Text5", "Text1"})
            QVERIFY(e.findChild<QLineEdit*>(box)->maxLength() >= searchlistfile::kMaxFileSize);
        save(e);
    });
    w.EditSearch();
    QCOMPARE(f.row(2).name.size(), 40000);
    QCOMPARE(f.row(2).address, address);
    // Saving unchanged rewrites the file byte for byte.
    QCOMPARE(f.fileBytes(), list);
}

void TestListCommands::commandsOnEmptyListDoNothing()
{
    Fixture f;
    frmMain& w = f.open();
    // Each command with no rows must do nothing: no editor, no page opened, no run, no file.
    w.EditSearch();
    w.DeleteSelected();
    w.OpenSearchPage();
    w.ExecuteSelected();
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(f.services.log.filter("OpenAddress").isEmpty());
    QCOMPARE(f.services.pumps, 0);
    QCOMPARE(f.client.opened.size(), 0);
    QCOMPARE(f.fileBytes(), QByteArray("<missing>"));
}

void TestListCommands::doubleClickOpensThePreparedAddress()
{
    // The address holds a double space, an apostrophe, double quotes and the alert space.
    Fixture f("a\r\nt\r\nr\r\nhttp://h/s?q=old  coin's \"tin\"&x=1 \r\n", true);
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* viewport = w.list()->viewport();
    const QPoint onRow = w.list()->visualRect(w.model()->index(0, 0)).center();
    // A click selects the row before the double-click opens it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, onRow);
    QCOMPARE(f.services.opened.size(), 1);
    // Spaces become +, the apostrophe %27 and the quotes %22, and the trailing alert space is
    // dropped.
    QCOMPARE(f.services.opened[0].address,
             QStringLiteral("http://h/s?q=old++coin%27s+%22tin%22&x=1"));
    QCOMPARE(f.services.opened[0].verb, QStringLiteral("open"));
    // The opening request asks for a hidden window, unlike Help's SW_SHOWNORMAL.
    QCOMPARE(f.services.opened[0].showState, int(SW_HIDE));
    QCOMPARE(f.services.opened[0].window, &w);
    // The row keeps its stored address, alert mark and all.
    QVERIFY(f.row(0).address.endsWith("&x=1 "));
}

void TestListCommands::doubleClickOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://h/s?a=1" << true;
    QTest::newRow("https") << "https://h/s?a=1" << true;
    QTest::newRow("upper-case scheme") << "HTTP://h/s" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("program path") << "/usr/bin/xterm" << false;
    QTest::newRow("other scheme") << "javascript:alert(1)" << false;
    QTest::newRow("empty") << "" << false;
}

void TestListCommands::doubleClickOpensOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    // A single row whose address is the one under test.
    Fixture f("a\r\nt\r\nr\r\n" + address.toUtf8() + "\r\n", true);
    frmMain& w = f.open();
    f.select(0);
    w.OpenSearchPage();
    // Only http and https, in any case, open a page; every other address, the empty one included,
    // opens nothing.
    QCOMPARE(f.services.opened.size(), opened ? 1 : 0);
}

QTEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
