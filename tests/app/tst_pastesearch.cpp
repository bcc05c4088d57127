// Paste: a search address on the clipboard becomes a new search through the criteria window, by
// Ctrl+V and by the list's menu; any other text says what Tavrin takes.
#include "app/pastecommand.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// One saved search as the file holds it: a name, two fields reading New, and an address, each
// ended by CR LF. The tests compare the file with it to show that nothing was added.
const QByteArray kOneRow = "Coins\r\nNew\r\nNew\r\nhttp://a/?q=coin\r\n";

// What the criteria window showed when it opened.
struct Opened {
    // This stays false until the editor's step runs, so a test can tell an editor that never
    // opened from one with empty fields.
    bool open = false;
    QString name;
    QString title;
    // This starts at Today, so the classic row passes only when the editor reports Classic.
    AddressForm form = AddressForm::Today;
};

// Once the criteria window is open: notes what it shows, then saves or cancels it.
void whenEditorOpens(Opened* opened, bool saveIt)
{
    // A zero-time shot runs on the next event pass, which for a modal editor happens inside its
    // own loop once it is up.
    QTimer::singleShot(0, [opened, saveIt] {
        auto* editor = activeModal<eBay>();
        if (!editor)
            QFAIL("the editor is not the modal window");
        opened->open = true;
        opened->name = editor->findChild<QLineEdit*>("Text5")->text();
        opened->title = editor->findChild<QLineEdit*>("Text1")->text();
        opened->form = editor->addressForm();
        // Command1 saves and ButtonEx1 cancels, as saveIt chooses.
        emit editor->findChild<ButtonEx*>(saveIt ? "Command1" : "ButtonEx1")->Click();
        // If the click left the editor open, done(0) ends its modal loop so the test can go on.
        if (editor->isVisible())
            editor->done(0);
    });
}

// Any window that opens instead of none: closed, and noted.
struct NothingOpens {
    bool opened = false;
    NothingOpens()
    {
        // Text that isn't a search should only bring a message through the services. Any modal
        // window up at the next pass is closed so the test doesn't hang, and it is recorded as a
        // failure.
        QTimer::singleShot(0, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                modal->close();
            }
        });
    }
};

// Once the list's menu is open: runs the step, then chooses the item with a click.
void whenMenuOpens(const char* item, std::function<void()> before)
{
    // This runs inside the menu's own loop. before() queues the editor's step only now, because a
    // step queued earlier would fire while the menu was up and find no editor.
    QTimer::singleShot(0, [item, before] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // Closing another popup ends its loop, so the failure is reported instead of hanging.
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
            QFAIL("the list's menu is not open");
        }
        auto* action = menu->findChild<QAction*>(QLatin1String(item));
        if (!action) {
            menu->close();
            QFAIL("the menu has no such item");
        }
        before();
        // The click lands at the item's centre, so the menu triggers the action through its own
        // mouse handling.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
}

} // namespace

class TestPasteSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void pasteOpensTheEditorFilledFromTheAddress_data();
    void pasteOpensTheEditorFilledFromTheAddress();
    void cancelledPasteAddsNothing();
    void otherTextSaysWhatTavrinTakes_data();
    void otherTextSaysWhatTavrinTakes();
    void ctrlVAndTheMenuPaste_data();
    void ctrlVAndTheMenuPaste();
    void emptyListsMenu_data();
    void emptyListsMenu();
};

void TestPasteSearch::pasteOpensTheEditorFilledFromTheAddress_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("address"); // as saved
    QTest::addColumn<QString>("name");
    QTest::addColumn<AddressForm>("form");
    const QString us = "https://www.ebay.com/sch/i.html?_from=R40&_nkw=red+radio&_sacat=0"
                       "&LH_BIN=1&rt=nc&_ipg=240";
    // The parameters the editor doesn't show must survive a Save without a change, so the saved
    // address equals the pasted one.
    QTest::newRow("today's, parameters the window doesn't show")
        << us << us << "red radio" << AddressForm::Today;
    const QString de = "https://www.ebay.de/sch/Radios/171822/i.html?_nkw=R%C3%B6hrenradio"
                       "&_sop=10#item";
    QTest::newRow("today's German, category path")
        << de << de << "Röhrenradio" << AddressForm::Today;
    // Blanks and the line end are trimmed, so the saved address is the bare one.
    QTest::newRow("blanks and a line end around it") << "  " + us + "\n"
                                                     << us << "red radio" << AddressForm::Today;
    // As the classic criteria window built it: a Save without a change keeps it.
    const QString classic = "http://search-desc.ebay.com/search/search.dll?MfcISAPICommand="
                            "GetResult&query=old lamp&search_option=1&srchdesc=y&exclude=&"
                            "category0=0&ebaytag1=ebayctry&ebaytag1code=1&ebaycurr=999&minPrice=&"
                            "maxPrice=&SortProperty=MetaEndSort&st=0&frpp=200";
    QTest::newRow("classic") << classic << classic << "old lamp" << AddressForm::Classic;
}

void TestPasteSearch::pasteOpensTheEditorFilledFromTheAddress()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(AddressForm, form);
    Fixture f(kOneRow, true);
    frmMain& w = f.open();
    Opened opened;
    whenEditorOpens(&opened, true);
    // The text is handed over directly, without going through the clipboard.
    pasteSearch(w, f.services, clipboard);

    QVERIFY(opened.open);
    QCOMPARE(opened.name, name);
    QCOMPARE(opened.form, form);
    QVERIFY(f.services.messages.isEmpty());
    // Saved unchanged: the address as pasted, byte for byte, as a new search at the end.
    QCOMPARE(w.model()->rowCount(), 2);
    QCOMPARE(f.row(1).name, name);
    QCOMPARE(f.row(1).address, address);
    QCOMPARE(f.row(1).lastRun, QStringLiteral("New"));
    QCOMPARE(f.row(1).result, QStringLiteral("New"));
    // For the first row this appends "red radio\r\nNew\r\nNew\r\n", then the address and "\r\n".
    QCOMPARE(f.fileBytes(),
             kOneRow + name.toUtf8() + "\r\nNew\r\nNew\r\n" + address.toUtf8() + "\r\n");
}

void TestPasteSearch::cancelledPasteAddsNothing()
{
    Fixture f(kOneRow, true);
    frmMain& w = f.open();
    Opened opened;
    // Cancelling must leave both the model and the file as they were.
    whenEditorOpens(&opened, false);
    pasteSearch(w, f.services, "https://www.ebay.co.uk/sch/i.html?_nkw=clock");
    QVERIFY(opened.open);
    QCOMPARE(opened.name, QStringLiteral("clock"));
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(f.fileBytes(), kOneRow);
}

void TestPasteSearch::otherTextSaysWhatTavrinTakes_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("empty") << "";
    QTest::newRow("words") << "red radio";
    QTest::newRow("another site") << "https://example.com/sch/i.html?_nkw=radio";
    QTest::newRow("an item's page") << "https://www.ebay.com/itm/123456789";
    // Two addresses count as other text, since the paste makes one search from one address.
    QTest::newRow("two addresses") << "https://www.ebay.com/sch/i.html?_nkw=a\n"
                                      "https://www.ebay.com/sch/i.html?_nkw=b";
}

void TestPasteSearch::otherTextSaysWhatTavrinTakes()
{
    QFETCH(QString, clipboard);
    Fixture f(kOneRow, true);
    frmMain& w = f.open();
    NothingOpens nothing;
    pasteSearch(w, f.services, clipboard);
    // This pass lets the NothingOpens step look for a window.
    QCoreApplication::processEvents();
    QVERIFY(!nothing.opened);
    QCOMPARE(f.services.messages, QStringList{notASearchMessage()});
    // The message shows the form of address that is taken.
    QVERIFY(notASearchMessage().contains("https://www.ebay.com/sch/i.html?_nkw="));
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(f.fileBytes(), kOneRow);
}

void TestPasteSearch::ctrlVAndTheMenuPaste_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Ctrl+V") << "Ctrl+V";
    QTest::newRow("Shift+Insert") << "Shift+Insert";
    QTest::newRow("menu over a row") << "menu over a row";
    QTest::newRow("menu of an empty list") << "menu of an empty list";
    QTest::newRow("Shift+F10 on an empty list") << "Shift+F10 on an empty list";
}

void TestPasteSearch::ctrlVAndTheMenuPaste()
{
    QFETCH(QString, way);
    // Both empty-list ways start from an empty file, so the paste leaves one row instead of two.
    const bool empty = way.endsWith(u"an empty list");
    Fixture f(empty ? QByteArray() : kOneRow, true);
    frmMain& w = f.open();
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // These ways read the real clipboard, unlike the direct calls above.
    QGuiApplication::clipboard()->setText("https://www.ebay.com/sch/i.html?_nkw=brass+lamp");
    Opened opened;
    QWidget* list = w.list();
    // With focus on the list, the keys and Shift+F10 go to it.
    list->setFocus();
    if (way == u"Ctrl+V") {
        whenEditorOpens(&opened, true);
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    } else if (way == u"Shift+Insert") {
        whenEditorOpens(&opened, true);
        QTest::keyClick(list, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (way == u"Shift+F10 on an empty list") {
        whenMenuOpens("menuPaste", [&opened] { whenEditorOpens(&opened, true); });
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        // The editor opens from within the click on the item.
        whenMenuOpens("menuPaste", [&opened] { whenEditorOpens(&opened, true); });
        // Over a row, the point is the centre of row 0, column 1; on an empty list, the point near
        // the top left is over no row.
        const QPoint at =
            empty ? QPoint(10, 10) : w.list()->visualRect(w.model()->index(0, 1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                w.list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.list()->viewport(), &event);
    }
    // The menu and the editor run in nested loops, so this waits while processing events.
    QTRY_VERIFY(opened.open);
    QCOMPARE(opened.name, QStringLiteral("brass lamp"));
    QCOMPARE(w.model()->rowCount(), empty ? 1 : 2);
    // A new search goes at the end of the list.
    QCOMPARE(f.row(w.model()->rowCount() - 1).address,
             QStringLiteral("https://www.ebay.com/sch/i.html?_nkw=brass+lamp"));
}

void TestPasteSearch::emptyListsMenu_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("items"); // what a right-click below the rows offers
    // Each item reads as text=shortcut in the native form, and an empty string stands for a
    // separator.
    QTest::newRow("empty: what fills it, and the settings")
        << QByteArray()
        << QStringList{"Add\u2026=Ins", "Paste=Ctrl+V", "", "Settings\u2026=Ctrl+,"};
    // With a row, a right-click below the rows opens no menu at all.
    QTest::newRow("with a row: none below it") << kOneRow << QStringList{};
}

void TestPasteSearch::emptyListsMenu()
{
    QFETCH(QByteArray, list);
    QFETCH(QStringList, items);
    Fixture f(list, true);
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList shown;
    bool menuOpened = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuOpened = true;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator()
                          ? QString()
                          : action->text() + u'=' +
                                action->shortcut().toString(QKeySequence::NativeText));
        menu->close();
    });
    QWidget* viewport = w.list()->viewport();
    // The point is 5 pixels above the viewport's bottom. The next check proves no row lies there,
    // so the menu is the one for space below the rows.
    const QPoint at(viewport->width() / 2, viewport->height() - 5);
    QVERIFY(!w.list()->indexAt(at).isValid());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    QCoreApplication::processEvents();
    // A menu must appear exactly when items are expected.
    QCOMPARE(menuOpened, !items.isEmpty());
    QCOMPARE(shown, items);
}

QTEST_MAIN(TestPasteSearch)
#include "tst_pastesearch.moc"
