// The list's commands beyond the buttons, through the real window and its keys: a row selected by
// Tab, Mark as seen only when something is new, Stop, Undo of Delete, and Pause.
#include "app/frmmain.h"
#include "editor/addressbuilder.h"
#include "history/historystore.h"
#include "runs/mstuff.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// A shown, active main window over the searches of the names at http://h/<name>, each page
// counting 3, no row selected.
struct Window : Fixture {
    explicit Window(const QList<QByteArray>& names = {"a", "b", "c", "d"})
        : Fixture(searchListOf(names), true)
    {
        // Inserted before open(), so the window is built with this setting already in place.
        services.settings.insert("Tavrin/Misc/Timer", "15");
        for (const QByteArray& name : names)
            client.pages["http://h/" + name] = pages::count("3");
        open().show();
        QApplication::setActiveWindow(window.get());
        // Cleared after the window is shown, so each test begins with selected() at -1;
        // tabIntoTheListSelectsARow checks exactly that before it moves the focus.
        window->list()->selectionModel()->clear();
    }
    // Key clicks and focus checks need this to be the active window, so tests that use them
    // QVERIFY it first. automaticRunsPassPausedRowsOver calls the window's methods directly and
    // does without it.
    bool active() const { return QTest::qWaitForWindowActive(window.get()); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // Every key goes to the list view, as a user's key would when the list has the focus.
        QTest::keyClick(window->list(), key, modifiers);
    }
    QStringList fetched() const
    {
        QStringList names;
        for (const QByteArray& address : client.opened)
            names << QString::fromUtf8(address).section('/', -1);
        return names;
    }
    QStringList names() const
    {
        // The model's row names in their order, which Delete and Undo change.
        QStringList names;
        for (const SavedSearch& row : window->model()->rows())
            names << row.name;
        return names;
    }
    bool greyed(int i) const
    {
        // A paused row is the one with foreground data; a row not paused gives none, so validity
        // alone tells them apart.
        return window->model()->index(i, 0).data(Qt::ForegroundRole).isValid();
    }
    QString toolTip(int i) const
    {
        return window->model()->index(i, 0).data(Qt::ToolTipRole).toString();
    }
};

// The list's menu as the Menu key opens it over the selected row: each item shown, by its name,
// with "(off)" after a disabled one. The menu is closed unused, unless an item is to be chosen.
QStringList menuItems(const Fixture& w, const char* choose = nullptr)
{
    // Filled by the timer's lambda while the popup's event loop runs inside the key click below,
    // so the list is complete when keyClick returns.
    QStringList items;
    // Queued before the key click: the menu blocks inside that click, and a zero timer is what
    // reaches it while it is open.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // Any other popup is closed before failing so that its event loop ends and the test
            // goes on; QFAIL returns only from the lambda.
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
            QFAIL("the list's menu is not open");
        }
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            // Separators and hidden actions are left out. A disabled action that is visible stays
            // in the list, marked " (off)".
            if (action->isSeparator() || !action->isVisible())
                continue;
            items << action->objectName() + (action->isEnabled() ? "" : " (off)");
            if (choose && action->objectName() == QLatin1String(choose))
                chosen = action;
        }
        // The menu closes before the chosen action fires, so the command runs with no popup open
        // and its effects are there once menuItems returns.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    // Shift+F10 opens the list's context menu from the keyboard, over the selected row.
    QTest::keyClick(w.window->list(), Qt::Key_F10, Qt::ShiftModifier);
    return items;
}

// The focus moved by Tab (or Shift+Tab) from the Add button until it reaches the list.
bool tabIntoTheList(const Window& w, bool backwards)
{
    QWidget* add = w.child<QWidget>("bAdd");
    // Starting at Add makes the number of Tabs depend only on the focus chain between Add and the
    // list.
    add->setFocus();
    // At most 20 presses, so a focus chain that never reaches the list ends in false instead of
    // looping.
    for (int i = 0; i < 20 && QApplication::focusWidget() != w.window->list(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
    return QApplication::focusWidget() == w.window->list();
}

} // namespace

// Each test builds a Window of its own, with its own client, services and list.
class TestRowCommands : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations, so settings and data written here stay
    // away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void tabIntoTheListSelectsARow_data();
    void tabIntoTheListSelectsARow();
    void menuOffersWhatCanBeDone_data();
    void menuOffersWhatCanBeDone();
    void markKeys_data();
    void markKeys();
    void stopEndsExecuteAllAfterTheRowUnderWay_data();
    void stopEndsExecuteAllAfterTheRowUnderWay();
    void undoPutsDeletedRowsBack_data();
    void undoPutsDeletedRowsBack();
    void undoKeepsResultsAndHistory();
    void pausedRowIsLeftOutOfExecuteAll();
    void automaticRunsPassPausedRowsOver();
    void pauseGoesByAddress();
    void pauseOutlivesTheSessionOutsideTheListFile();
    void convertToTodaysSite();
};

void TestRowCommands::tabIntoTheListSelectsARow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("afterDelete");
    // With no current row, Tab selects row 0, and Delete then removes "a" to leave b, c, d. With
    // row 2 current, Tab selects that row and Delete removes "c".
    QTest::newRow("Tab, no current row") << "Tab" << -1 << 0 << QStringList{"b", "c", "d"};
    QTest::newRow("Tab, a current row") << "Tab" << 2 << 2 << QStringList{"a", "b", "d"};
    QTest::newRow("Shift+Tab") << "Shift+Tab" << 1 << 1 << QStringList{"a", "c", "d"};
    // Any other way in leaves the selection as it was: none, and Delete deletes nothing.
    QTest::newRow("given by the program")
        << "setFocus" << 1 << -1 << QStringList{"a", "b", "c", "d"};
    // A click in the empty space below the last row selects nothing, so Delete removes nothing.
    QTest::newRow("a click below the rows")
        << "click" << 1 << -1 << QStringList{"a", "b", "c", "d"};
}

void TestRowCommands::tabIntoTheListSelectsARow()
{
    QFETCH(QString, how);
    QFETCH(int, current);
    QFETCH(int, selected);
    QFETCH(QStringList, afterDelete);
    Window w;
    QVERIFY(w.active());
    QTreeView* list = w.window->list();
    // NoUpdate makes the row current without selecting it. The selection is then still empty at
    // the check below, and only the way into the list can select a row.
    if (current >= 0)
        list->selectionModel()->setCurrentIndex(w.window->model()->index(current, 0),
                                                QItemSelectionModel::NoUpdate);
    QCOMPARE(w.selected(), -1);
    if (how == u"Tab" || how == u"Shift+Tab") {
        QVERIFY(tabIntoTheList(w, how == u"Shift+Tab"));
    } else if (how == u"click") {
        w.child<QWidget>("bAdd")->setFocus();
        // Three pixels above the viewport's bottom edge lies below the four rows, so the click
        // lands on no row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(5, list->viewport()->height() - 3));
    } else {
        list->setFocus();
    }
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(w.selected(), selected);
    // The row keys act at once.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(w.names(), afterDelete);
}

void TestRowCommands::menuOffersWhatCanBeDone_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("items");
    // The item names in the menu's order. items() keeps that order, so each expected list compares
    // with menuItems as it is.
    const QString all[] = {"menuExecute",  "menuOpen",        "menuEdit",    "menuDelete",
                           "menuUndo",     "menuPaste",       "menuPause",   "menuResume",
                           "menuMarkSeen", "menuMarkAllSeen", "menuHistory", "menuSettings"};
    // Every item shown, but those named as hidden or off.
    const auto items = [&](const QStringList& hidden, const QStringList& off) {
        // Hidden names are dropped and off names get " (off)", the same form menuItems writes.
        QStringList shown;
        for (const QString& name : all) {
            if (!hidden.contains(name))
                shown << name + (off.contains(name) ? " (off)" : "");
        }
        return shown;
    };
    // Mark as seen and Mark all as seen are both off whenever no row is new.
    const QStringList nothingNew{"menuMarkSeen", "menuMarkAllSeen"};
    QTest::newRow("nothing new, nothing deleted")
        << "" << items({"menuResume"}, QStringList{"menuUndo"} + nothingNew);
    QTest::newRow("the selected row new") << "b new" << items({"menuResume"}, {"menuUndo"});
    // With a new while b is selected, Mark as seen is off for b, but Mark all as seen stays on
    // because some row is new.
    QTest::newRow("another row new")
        << "a new" << items({"menuResume"}, {"menuUndo", "menuMarkSeen"});
    // A deleted row turns Undo on.
    QTest::newRow("a row deleted") << "a deleted" << items({"menuResume"}, nothingNew);
    // A paused selected row offers Resume in place of Pause.
    QTest::newRow("the selected row paused")
        << "b paused" << items({"menuPause"}, QStringList{"menuUndo"} + nothingNew);
}

void TestRowCommands::menuOffersWhatCanBeDone()
{
    QFETCH(QString, state);
    QFETCH(QStringList, items);
    Window w;
    QVERIFY(w.active());
    // The first run gives every row 3, which becomes the count seen.
    w.window->ExecuteAll();
    if (state.endsWith(u" new")) {
        const QByteArray name = state.left(1).toUtf8();
        // Serving 5 for the named row and running again makes only that row new.
        w.client.pages["http://h/" + name] = pages::count("5");
        w.window->ExecuteAll();
        QVERIFY(w.window->isNew("http://h/" + QString::fromUtf8(name)));
    }
    if (state == u"a deleted") {
        // Deleting a moves b up to row 0, which is why the selection below depends on the state.
        w.select(0);
        w.window->DeleteSelected();
    }
    // The menu is over b, the second row.
    w.select(state == u"a deleted" ? 0 : 1);
    QCOMPARE(w.row(w.selected()).name, "b");
    // Paused after it is selected, so the menu reflects b's pause.
    if (state == u"b paused")
        w.window->PauseSelected();
    w.window->list()->setFocus();
    QCOMPARE(menuItems(w), items);
}

void TestRowCommands::markKeys_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QStringList>("newAfter");
    QTest::newRow("Ctrl+M, the selected row")
        << QKeyCombination(Qt::ControlModifier, Qt::Key_M) << QStringList{"a"};
    QTest::newRow("Ctrl+Shift+M, every row")
        << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_M) << QStringList{};
}

void TestRowCommands::markKeys()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QStringList, newAfter);
    // Two rows, both made new by the second run (3 to 4 and 3 to 5), with b, row 1, selected.
    Window w({"a", "b"});
    QVERIFY(w.active());
    w.window->ExecuteAll();
    w.client.pages["http://h/a"] = pages::count("4");
    w.client.pages["http://h/b"] = pages::count("5");
    w.window->ExecuteAll();
    w.select(1);
    // Ctrl+M clears b only and leaves a new; Ctrl+Shift+M clears both.
    w.key(key.key(), key.keyboardModifiers());
    QStringList fresh;
    for (const QString name : {"a", "b"}) {
        if (w.window->isNew("http://h/" + name))
            fresh << name;
    }
    QCOMPARE(fresh, newAfter);
}

void TestRowCommands::stopEndsExecuteAllAfterTheRowUnderWay_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QStringList>("results");
    // a and b ran; c and d never did, so they keep "New".
    const QStringList stopped{"a=3", "b=3", "c=New", "d=New"};
    // A Stop during b's fetch still lets b finish with 3, so both a and b are fetched.
    QTest::newRow("Escape") << "Escape" << QStringList{"a", "b"} << stopped;
    QTest::newRow("the menu's Stop") << "menu" << QStringList{"a", "b"} << stopped;
    // Escape with no run going stops nothing to come.
    QTest::newRow("Escape before the run") << "Escape before" << QStringList{"a", "b", "c", "d"}
                                           << QStringList{"a=3", "b=3", "c=3", "d=3"};
}

void TestRowCommands::stopEndsExecuteAllAfterTheRowUnderWay()
{
    QFETCH(QString, how);
    QFETCH(QStringList, fetched);
    QFETCH(QStringList, results);
    Window w;
    QVERIFY(w.active());
    QStringList menuDuringRun;
    // The hook fires as b's address opens, in the middle of the run, and that is when Escape or
    // the menu's Stop is sent.
    w.client.onOpen = [&](const QByteArray& address) {
        if (!address.endsWith("/b"))
            return;
        if (how == u"Escape")
            QTest::keyClick(w.window.get(), Qt::Key_Escape);
        else if (how == u"menu")
            menuDuringRun = menuItems(w, "menuStop");
    };
    if (how == u"Escape before")
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
    w.window->ExecuteAll();
    QCOMPARE(w.fetched(), fetched);
    QCOMPARE(w.results(), results);
    if (how == u"menu")
        QVERIFY2(menuDuringRun.contains("menuStop"), qPrintable(menuDuringRun.join(',')));

    // The next run goes through the whole list; no Stop is offered once the run has ended.
    w.client.onOpen = nullptr;
    // Cleared so that the check below counts only the next run's fetches.
    w.client.opened.clear();
    w.window->ExecuteAll();
    QCOMPARE(w.fetched(), (QStringList{"a", "b", "c", "d"}));
    w.select(0);
    // Once the run has ended, the menu no longer offers Stop.
    QVERIFY(!menuItems(w).contains("menuStop"));
}

void TestRowCommands::undoPutsDeletedRowsBack_data()
{
    // Each entry is the index deleted at that moment, counted after the earlier deletes have
    // shifted the rows.
    QTest::addColumn<QList<int>>("deletes");
    QTest::addColumn<int>("undos");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("selected");
    QTest::newRow("one, put back") << QList<int>{1} << 1 << QStringList{"a", "b", "c", "d"} << "b";
    // {1,1} removes b and then c, which is now at row 1. One undo restores the latest, c, to its
    // place and selects it, giving a, c, d.
    QTest::newRow("two, the latest first")
        << QList<int>{1, 1} << 1 << QStringList{"a", "c", "d"} << "c";
    QTest::newRow("two, both back")
        << QList<int>{1, 1} << 2 << QStringList{"a", "b", "c", "d"} << "b";
    // {0,2} deletes a, then d (index 2 of b, c, d). Two undos restore both, and the selection ends
    // on a, the row restored last.
    QTest::newRow("first and last")
        << QList<int>{0, 2} << 2 << QStringList{"a", "b", "c", "d"} << "a";
    QTest::newRow("every row") << QList<int>{0, 0, 0, 0} << 4 << QStringList{"a", "b", "c", "d"}
                               << "a";
    // Undos beyond the deleted rows change nothing: d is back and stays selected.
    QTest::newRow("more undos than deletes")
        << QList<int>{3} << 3 << QStringList{"a", "b", "c", "d"} << "d";
    // With nothing to undo no row is selected, so the expected name is empty.
    QTest::newRow("nothing deleted") << QList<int>{} << 1 << QStringList{"a", "b", "c", "d"} << "";
}

void TestRowCommands::undoPutsDeletedRowsBack()
{
    QFETCH(QList<int>, deletes);
    QFETCH(int, undos);
    QFETCH(QStringList, rows);
    QFETCH(QString, selected);
    Window w;
    QVERIFY(w.active());
    w.window->list()->setFocus();
    for (int row : deletes) {
        w.select(row);
        w.key(Qt::Key_Delete);
    }
    QCOMPARE(w.names().size(), 4 - deletes.size());
    // Cleared so that any selection after the undos comes from Undo itself.
    w.window->list()->selectionModel()->clear();
    for (int i = 0; i < undos; ++i)
        w.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.names(), rows);
    // No selection compares as an empty name.
    QCOMPARE(w.selected() < 0 ? QString() : w.row(w.selected()).name, selected);
}

// A row put back is the row deleted: its results, its time, its place in the file, its history.
void TestRowCommands::undoKeepsResultsAndHistory()
{
    Window w;
    QVERIFY(w.active());
    // b's page counts 7, so its result and tooltip differ from those of the other rows.
    w.client.pages["http://h/b"] = pages::count("7");
    w.window->ExecuteAll();
    const QStringList results = w.results();
    const QString toolTip = w.toolTip(1);
    QVERIFY(toolTip.contains("7"));
    w.select(1);
    // Deleted through the window, then put back with Ctrl+Z from the list.
    w.window->DeleteSelected();
    w.window->list()->setFocus();
    w.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.results(), results);
    QCOMPARE(w.toolTip(1), toolTip);
    const SavedSearch row = w.row(1);
    // Closing writes the list file, and fileBytes reads what was written.
    QVERIFY(w.window->close());
    const QByteArray saved = w.fileBytes();
    // Each row is four CRLF lines (name, last run, result, address), and b is back between a and c
    // with its own time and 7.
    QVERIFY2(saved.contains("a\r\n" + w.row(0).lastRun.toUtf8() + "\r\n3\r\nhttp://h/a\r\nb\r\n" +
                            row.lastRun.toUtf8() + "\r\n7\r\nhttp://h/b\r\nc\r\n"),
             saved.constData());
}

void TestRowCommands::pausedRowIsLeftOutOfExecuteAll()
{
    Window w({"a", "b", "c"});
    QVERIFY(w.active());
    w.select(1);
    // Ctrl+P on the selected row pauses it: the row turns grey and its tooltip starts with
    // "paused".
    w.key(Qt::Key_P, Qt::ControlModifier);
    QVERIFY(w.greyed(1));
    QVERIFY(!w.greyed(0));
    QVERIFY2(w.toolTip(1).startsWith("paused"), qPrintable(w.toolTip(1)));
    QVERIFY(!w.toolTip(0).contains("paused"));

    w.window->ExecuteAll();
    // Execute All passes b over, so b keeps "New".
    QCOMPARE(w.fetched(), (QStringList{"a", "c"}));
    QCOMPARE(w.results(), (QStringList{"a=3", "b=New", "c=3"}));
    // Execute runs it all the same, and it stays paused.
    w.select(1);
    // F5 runs the selected row even while it is paused, which appends b to the fetches.
    w.key(Qt::Key_F5);
    QCOMPARE(w.fetched(), (QStringList{"a", "c", "b"}));
    QCOMPARE(w.row(1).result, "3");
    QVERIFY(w.greyed(1));

    // The key again resumes it.
    w.key(Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!w.greyed(1));
    QVERIFY(!w.toolTip(1).contains("paused"));
    // Cleared so that the run below lists only its own fetches, which include b again.
    w.client.opened.clear();
    w.window->ExecuteAll();
    QCOMPARE(w.fetched(), (QStringList{"a", "b", "c"}));
}

// The minute's tick: a paused row is neither run when the countdown ends nor reminded of its alert.
void TestRowCommands::automaticRunsPassPausedRowsOver()
{
    Window w({"a", "b", "c"});
    // Rows a and b both carry the Alert icon before b is paused.
    for (int i : {0, 1}) {
        SavedSearch row = w.row(i);
        row.icon = RowIcon::Alert;
        w.window->model()->replaceRow(i, row);
    }
    w.select(1);
    w.window->PauseSelected();
    // With an interval of 60, one tick fetches nothing, yet the sound plays once, for a alone,
    // because b is paused.
    w.window->setAutoRunInterval(60);
    w.window->Timer1Tick();
    QCOMPARE(w.services.sounds, QStringList{"SOUND.WAV"});
    QCOMPARE(w.fetched(), QStringList());
    // With an interval of 1, one tick runs the rows, and only a and c, the rows not paused, are
    // fetched.
    w.window->setAutoRunInterval(1);
    w.window->Timer1Tick();
    QCOMPARE(w.fetched(), (QStringList{"a", "c"}));
}

// Two searches with one address pause together; an edit to another address resumes the row.
void TestRowCommands::pauseGoesByAddress()
{
    Window w({"a", "b", "a"});
    QVERIFY(w.active());
    w.select(0);
    // Pausing row 0 greys row 2 as well, because the pause is kept by address.
    w.window->PauseSelected();
    QVERIFY(w.greyed(0));
    QVERIFY(!w.greyed(1));
    QVERIFY(w.greyed(2));
    w.window->ExecuteAll();
    QCOMPARE(w.fetched(), QStringList{"b"});

    SavedSearch edited = w.row(2);
    edited.address = "http://h/c";
    w.client.pages["http://h/c"] = pages::count("4");
    w.window->model()->replaceRow(2, edited);
    QVERIFY(!w.greyed(2));
    QVERIFY(w.greyed(0));
    w.client.opened.clear();
    // Only b and the new c are fetched; a stays paused.
    w.window->ExecuteAll();
    QCOMPARE(w.fetched(), (QStringList{"b", "c"}));
}

void TestRowCommands::pauseOutlivesTheSessionOutsideTheListFile()
{
    Window w({"a", "b"});
    QVERIFY(w.active());
    QVERIFY(w.window->close());
    // The list's bytes with no pause at all, kept to compare with those written after a pause.
    const QByteArray unpaused = w.fileBytes();

    w.open().show();
    w.select(1);
    w.window->PauseSelected();
    QVERIFY(w.window->close());
    // Pausing changes nothing in the list file.
    QCOMPARE(w.fileBytes(), unpaused);

    // The reopened window still shows b paused and leaves it out of Execute All.
    w.open().show();
    QVERIFY(!w.greyed(0));
    QVERIFY(w.greyed(1));
    w.window->ExecuteAll();
    QCOMPARE(w.fetched(), QStringList{"a"});
    w.select(1);
    // Resumed and closed, b opens unpaused the next time.
    w.window->ResumeSelected();
    QVERIFY(w.window->close());

    w.open().show();
    QVERIFY(!w.greyed(1));
}

void TestRowCommands::convertToTodaysSite()
{
    // A classic search with runs, its seen count and a pause; a classic search without words;
    // an address of no marketplace.
    const QString classic =
        buildSearchAddress(SearchCriteria{.title = "red radio", .soundAlert = true});
    // An empty title, which the conversion below cannot read.
    const QString broken = buildSearchAddress(SearchCriteria{.title = ""});
    // Three rows of four CRLF lines each, every one with New as last run and result.
    Fixture f("Radio\r\nNew\r\nNew\r\n" + classic.toUtf8() + "\r\nBroken\r\nNew\r\nNew\r\n" +
                  broken.toUtf8() + "\r\nOther\r\nNew\r\nNew\r\nhttp://h/c\r\n",
              true);
    // The page is served at the address the client is given for the classic search, so row 0 can
    // run before it is converted.
    f.client.pages[PrepareAddress(classic).toLocal8Bit()] = pages::count("3");
    f.open().show();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.select(0);
    f.window->ExecuteSelected();
    // Run and then paused, so the conversion has a result, a time, a history stretch, a seen count
    // and a pause to keep.
    f.window->PauseSelected();
    const SavedSearch before = f.row(0);
    QCOMPARE(before.result, "3");
    // Ends in a space, the form an address with an alert has in these lists.
    const QString today = QStringLiteral("https://www.ebay.com/sch/i.html?_nkw=red+radio&_in_kw=1&"
                                         "LH_TitleDesc=1&_sacat=0&_sop=1&LH_PrefLoc=1 ");

    f.window->list()->setFocus();
    // Convert on row 0 is chosen through the menu; Convert and Convert All were both offered
    // there.
    const QStringList items = menuItems(f, "menuConvert");
    QVERIFY(items.contains("menuConvert") && items.contains("menuConvertAll"));
    QCOMPARE(f.services.messages.value(0), "1 search now searches today's site:\nRadio");
    // The same search on today's site: its name, results, history, seen count and pause.
    QCOMPARE(f.row(0).address, today);
    QCOMPARE(f.row(0).name, "Radio");
    QCOMPARE(f.row(0).result, before.result);
    QCOMPARE(f.row(0).lastRun, before.lastRun);
    // The history moves with the row: one stretch under the new address and none left under the
    // classic one.
    QCOMPARE(f.window->history().stretches(today).size(), 1);
    QVERIFY(f.window->history().stretches(classic).isEmpty());
    QCOMPARE(f.window->history().seen(today)->count, 3.0);
    // The row is still paused after the conversion.
    QVERIFY(f.window->model()->index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(f.fileBytes().contains("Radio\r\n" + before.lastRun.toUtf8() + "\r\n3\r\n" +
                                   today.toUtf8() + "\r\n"));

    // The rest: what can't be converted stays, and says why; today's search is left alone.
    f.select(1);
    f.window->list()->setFocus();
    // Convert All over the rest leaves Broken and Other as they were, each with its reason in the
    // second message.
    QVERIFY(!menuItems(f, "menuConvertAll").isEmpty());
    QCOMPARE(f.services.messages.value(1),
             "2 searches stay as they were:\n"
             "Broken: its criteria can't be read: 'Words in Title' is a required field\n"
             "Other: its address is not one of the classic search service");
    QCOMPARE(f.row(0).address, today);
    QCOMPARE(f.row(1).address, broken);
    QCOMPARE(f.row(2).address, "http://h/c");
    // Today's search has nothing to convert; the list still has a classic address.
    f.select(0);
    f.window->list()->setFocus();
    // With row 0 selected again, Convert is gone. Convert All stays, because Broken keeps a
    // classic address.
    const QStringList left = menuItems(f);
    QVERIFY(!left.contains("menuConvert"));
    QVERIFY(left.contains("menuConvertAll"));
}

QTEST_MAIN(TestRowCommands)
#include "tst_rowcommands.moc"
