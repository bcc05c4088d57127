/*
 * Tests how recorded runs of a search show up: in the search list's tooltip, in the list's context
 * menu, and in the History window's table, chart, copy button, keys and layout. Two fixtures drive
 * it. Window builds a main window over searches a and b, with earlier runs written into its store
 * through Past. Alone builds a HistoryStore and a HistoryWindow with no main window. Each store
 * stamps runs with a clock the fixture sets, so every expected time follows from kNow or at() plus
 * the gaps between runs. The menu and the modal editor block their caller, so their handlers are
 * queued on zero-delay timers before the call that opens them.
 */
#include "app/historytablemodel.h"
#include "app/historywindow.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "history/historystore.h"
#include "runs/fetchoutcome.h"
#include "runs/mstuff.h"
#include "runs/outcome.h"
#include "runs/resultcount.h"
#include "tests/history/otherprogram.h"
#include "tests/support/contrast.h"
#include "tests/support/mainwindowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTimeAxis>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <functional>

namespace {

// The time the main window's history reads once the window is open, and Alone's first run time; a
// run made from a window therefore lands at 01:50 on the same day that at() uses.
const QDateTime kNow(QDate(2026, 12, 13), QTime(1, 50), Qt::UTC);

// Builds a body whose script variable holds the count text, so a fetch of page("14") reports 14 as
// its result.
QByteArray page(const QByteArray& count)
{
    // The count is pasted between quotes as it is given, so texts such as "12,000" reach the page
    // unchanged.
    return "<html><script>var searchResultTotal = \"" + count + "\";</script></html>";
}

// Gives a time of kNow's day in UTC, as at("00:20") for 00:20; a text that does not parse as HH:mm
// gives an invalid time.
QDateTime at(const char* hhmm)
{
    return QDateTime(QDate(2026, 12, 13), QTime::fromString(QLatin1String(hhmm), "HH:mm"), Qt::UTC);
}

// What a run of the page comes to, as the fetch reports it.
FetchOutcome fetched(const QByteArray& body)
{
    // Returns the outcome a real run of the body would record, so seeded history holds the same
    // results, statuses and reasons as runs made through the window.
    ScriptedHttpClient client;
    FakeDesktopServices services;
    // The key must be the exact address passed to GetResultCount below, or the client has no page
    // to serve.
    client.pages["http://h/x"] = body;
    FetchOutcome outcome;
    GetResultCount("http://h/x", client, services, &outcome);
    return outcome;
}

// Runs of earlier sessions, written into the fixture's folder before the window opens.
struct Past {
    // Read by the store's clock at each record, so runs() sets it before it records; it is invalid
    // until the first runs() call.
    QDateTime now;
    // Opens the same history.sqlite in the fixture's folder that the main window later reads.
    HistoryStore store;
    // The clock lambda captures this, so a Past must stay where it was built for as long as its
    // store records.
    explicit Past(const Fixture& f)
        : store(f.dir.filePath("history.sqlite"), [this] { return now; })
    {}
    // The outcome once a minute from the time on.
    void runs(const QString& address, const char* from, int times, const FetchOutcome& outcome)
    {
        now = at(from);
        for (int i = 0; i < times; ++i, now = now.addSecs(60))
            store.record(address, "earlier name", outcome);
    }
};

// A window over searches a and b, whose pages say 4 and 5; a has run before: 14 from 00:01 to
// 00:02, a refusal at 00:10, then 17 from 00:20 to 00:22.
struct Window : Fixture {
    // The earlier runs of a make three stretches, newest first: 17 over 3 runs, one refusal, and
    // 14 over 2 runs.
    Window() : Fixture(searchListOf({"a", "b"}), true)
    {
        // Pages served to runs made from the window; they differ from the seeded counts, so a run
        // from the window starts a new stretch unless a test changes the page.
        client.pages["http://h/a"] = page("4");
        client.pages["http://h/b"] = page("5");
        {
            // Scoped to this block, so this Past and its store are gone before open() is called.
            Past past(*this);
            past.runs("http://h/a", "00:01", 2, fetched(page("14")));
            // An outcome written out by hand as result, status and reason, since a refusal carries
            // no count.
            past.runs("http://h/a", "00:10", 1, {"Error", 429, "HTTP 429 Too Many Requests"});
            past.runs("http://h/a", "00:20", 3, fetched(page("17")));
        }
        open();
        // Set after open(), so every run made from the window in a test is stamped kNow, later
        // than all the seeded runs.
        window->history().setClock([] { return kNow; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QWidget* viewport() const { return window->list()->viewport(); }
    QPoint rowCentre(int row) const
    {
        // The centre of the row's cell in column 1, in viewport coordinates, as right-clicks and
        // help events expect.
        return window->list()->visualRect(window->model()->index(row, 1)).center();
    }
    QString toolTip(int row, int column) const
    {
        // Read straight from the model's tooltip role, with no event and no visible tooltip.
        return window->model()->index(row, column).data(Qt::ToolTipRole).toString();
    }
};

// The menu's items, by text; an empty text for a separator.
QStringList itemTexts(const QMenu& menu)
{
    // Hidden actions are left out, so the list holds only what the user sees; a separator adds an
    // empty text.
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible())
            texts << action->text();
    }
    return texts;
}

// Once the list's menu is open: notes its items, runs the step and chooses the item with a click
// (or closes the menu when the item is empty).
void whenMenuOpens(const QString& item, QStringList* items = nullptr,
                   std::function<void()> before = {})
{
    // Queued before the menu opens; the zero-delay timer fires inside the menu's own event loop,
    // once the menu is up.
    QTimer::singleShot(0, [=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Any other popup is closed before failing, so the blocked call that opened it can return
        // and the test can end.
        if (!menu || menu->objectName() != u"ListMenu") {
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
            QFAIL("the list's menu is not open");
        }
        if (items)
            *items = itemTexts(*menu);
        // item is the action's object name, such as "menuDelete", not its text.
        auto* action = menu->findChild<QAction*>(item);
        // No action by that name closes the menu with nothing chosen, which lets a caller only
        // read the items.
        if (!action) {
            menu->close();
            return;
        }
        // Runs ahead of the click, so a timer it queues fires inside the dialog that the chosen
        // item opens.
        if (before)
            before();
        // Clicks the centre of the action's rectangle within the menu, as a user would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
}

// Whether a menu opened at all: closes any that did.
struct MenuWatch {
    // Set only by the queued check, which runs inside a popup's event loop when a popup has
    // opened.
    bool opened = false;
    MenuWatch()
    {
        // When a popup opens, this fires inside its loop and closes it; when none opens, it waits
        // until result() runs the event loop.
        QTimer::singleShot(0, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
    }
    // Processes pending events first, so the queued check has run whichever way things went before
    // opened is read.
    bool result()
    {
        QCoreApplication::processEvents();
        return opened;
    }
};

void rightClick(Window& f, const QPoint& pos)
{
    // A mouse-reason event carrying the position both in viewport coordinates and as a global
    // point, sent straight to the viewport.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, f.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(f.viewport(), &event);
}

// The editor's name box when it opened; the editor is then cancelled.
void noteEditorName(QString* name)
{
    // Queued before the call that opens the modal editor; it fires inside the editor's event loop.
    QTimer::singleShot(0, [name] {
        auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
        if (!editor)
            QFAIL("the editor is not open");
        *name = editor->findChild<QLineEdit*>("Text5")->text();
        // Clicking this button closes the editor, so the blocked call that opened it returns.
        emit editor->findChild<ButtonEx*>("ButtonEx1")->Click();
    });
}

// A history of its own and a History window over it, without a main window.
struct Alone {
    // Declared ahead of store, so the folder exists before the store's initializer asks it for a
    // path.
    QTemporaryDir dir;
    QDateTime now = kNow;
    // The clock captures this, so an Alone must not be copied or moved once built.
    HistoryStore store{dir.filePath("history.sqlite"), [this] { return now; }};
    // Declared last, so the window is destroyed before the store it was built over.
    std::unique_ptr<HistoryWindow> window;

    // Runs of the address, one a given number of seconds apart, each with the next outcome.
    void runs(const QStringList& results, qint64 apart = 60, const QString& address = "http://h/a")
    {
        // All the records of one call are made while this Batch lives, until the function returns.
        HistoryStore::Batch batch(store);
        for (const QString& r : results) {
            // A result with no numeric value, such as "Error" or "+++", is recorded with status
            // 200 and the reason "no count on the page"; a count gets an empty reason.
            const bool count = numericValue(r).has_value();
            store.record(address, "A", {r, 200, count ? "" : "no count on the page"});
            now = now.addSecs(apart);
        }
    }
    HistoryWindow& open(const QString& address = "http://h/a")
    {
        // A second call replaces the earlier window, which the unique pointer then deletes.
        window = std::make_unique<HistoryWindow>(store, address, "A");
        window->show();
        // A warning rather than QVERIFY, because QVERIFY expands to a bare return, which cannot
        // sit in a function that returns a reference.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the History window was not shown");
        return *window;
    }
};

// The count axis's ticks as the chart labels them.
QList<double> ticks(const QValueAxis& axis)
{
    // Works out the labels the axis draws in dynamic tick mode; in any other mode, or with no
    // positive interval, the list stays empty.
    QList<double> values;
    if (axis.tickType() != QValueAxis::TicksDynamic || axis.tickInterval() <= 0)
        return values;
    // The first multiple of the interval from the anchor at or above min. Example: anchor 0,
    // interval 2, min -0.4, max 8.4 gives first = ceil(-0.2) × 2 = 0, and then 0, 2, 4, 6 and 8.
    const double first =
        axis.tickAnchor() +
        std::ceil((axis.min() - axis.tickAnchor()) / axis.tickInterval()) * axis.tickInterval();
    for (double t = first; t <= axis.max(); t += axis.tickInterval())
        values << t;
    return values;
}

// The display texts of one row across all columns; for the History table these are from, to, runs,
// result and reason.
QStringList tableRow(const HistoryTableModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

// Each private slot builds its own fixture, so no test sees another's windows or history.
class TestHistoryWindow : public QObject {
    Q_OBJECT

public:
    // Times are shown in the zone of the machine; the tests fix it.
    static void initMain() { qputenv("TZ", "UTC"); }

private slots:
    // Runs once before any test.
    void initTestCase()
    {
        // Points standard paths at test folders, so the tests do not read or write the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        // The expected texts rest on this locale, such as dates written 13/12/26 and the grouped
        // "1,000".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void toolTipShowsTheLatestOutcomesAndTheChange();
    void runsGrowTheHistoryAndTheToolTip();
    void anEditOfTheNameAloneKeepsTheHistory();
    void menuItemsDoWhatTheirButtonsDo_data();
    void menuItemsDoWhatTheirButtonsDo();
    void menuFromTheKeyboardActsOnTheSelectedRow_data();
    void menuFromTheKeyboardActsOnTheSelectedRow();
    void noRowNoMenu();
    void historyWindowShowsTheStretches();
    void historyWindowIsOnePerSearch();
    void historyWindowFollowsTheRunsOfItsSearch();
    void historyWindowWithoutHistorySaysSo();
    void closingTheMainWindowClosesHistoryWindows();
    void theTableReadsItsRowsAsTheyComeIntoView();
    void copyTakesEveryStretchFromTheStore();
    void aRunWhileOpenIsAppended();
    void aLongHistoryDrawsAtMostTwoPointsAPixel();
    void aHistoryOfAnEarlierVersionShowsItsTableAtOnceAndItsChartOnceSummedUp();
    void countAxisTicks_data();
    void countAxisTicks();
    void aSingleRunSpansTenMinutes();
    void theSeenCountIsMarked();
    void keys_data();
    void keys();
    void theWindowResizesAndMaximises();
    void theCopyButtonSitsOnTheWindowsOwnBackground();
    void disabledTextIsReadable();
    void tabLeavesTheTable_data();
    void tabLeavesTheTable();
    void theChartTakesNoFocus();
};

void TestHistoryWindow::toolTipShowsTheLatestOutcomesAndTheChange()
{
    // The seeded history of a: 14 at 00:01 and 00:02, an error at 00:10, and 17 from 00:20 to
    // 00:22.
    Window f;
    // a's first count, 14, is its seen count: it is new by 3, and its tooltip begins with that.
    const QString expected = "3 new since you looked (17 in all, seen 13 Dec 00:01)\n"
                             "13/12/26 00:20 – 00:22  17 (3 runs)\n"
                             "13/12/26 00:10  Error – HTTP 429 Too Many Requests (1 run)\n"
                             "13/12/26 00:01 – 00:02  14 (2 runs)\n"
                             "+3 since 00:02";
    // Every column of a's row gives the same text. The first line compares the latest count, 17,
    // with the seen count, 14, giving 3 new. The last line compares 17 with the count before it,
    // 14, whose last run was at 00:02, giving +3; the error stretch does not count as a change.
    for (int column = 0; column < SearchListModel::ColumnCount; ++column)
        QCOMPARE(f.toolTip(0, column), expected);
    // A search that never ran has none.
    QCOMPARE(f.toolTip(1, 0), QString());

    // The pointer resting on the row shows it.
    const QPoint pos = f.rowCentre(0);
    // A help event at the row's centre, sent to the viewport, does what a resting pointer does.
    QHelpEvent help(QEvent::ToolTip, pos, f.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(f.viewport(), &help);
    QCOMPARE(QToolTip::text(), expected);
    QToolTip::hideText();
}

void TestHistoryWindow::runsGrowTheHistoryAndTheToolTip()
{
    Window f;
    // Set equal to a's latest seeded count, so both runs join that stretch instead of starting a
    // new one.
    f.client.pages["http://h/a"] = page("17");
    f.window->ExecuteAll();
    f.window->ExecuteAll();
    // The rows are as they always are.
    QCOMPARE(f.results(), (QStringList{"a=17", "b=5"}));
    // The row's last-run text comes from the services' time text, not from the history's clock.
    QCOMPARE(f.row(0).lastRun, f.services.timeText);

    const QList<Stretch> a = f.window->history().stretches("http://h/a");
    // Still three stretches: the two runs of 17 extend the newest one from 3 runs to 5, and its
    // last run moves to kNow.
    QCOMPARE(a.size(), 3);
    QCOMPARE(a.first().runs, 5);
    QCOMPARE(a.first().lastRun, kNow);
    QCOMPARE(a.first().name, QStringLiteral("a"));
    QCOMPARE(f.toolTip(0, 0).section('\n', 1, 1), "13/12/26 00:20 – 01:50  17 (5 runs)");
    // b had never run, so its two runs of 5, both at 01:50, make its only stretch and its tooltip
    // has that single line.
    QCOMPARE(f.toolTip(1, 0), "13/12/26 01:50  5 (2 runs)");
}

void TestHistoryWindow::anEditOfTheNameAloneKeepsTheHistory()
{
    Fixture f;
    // A default fixture with an empty list; the history clock is set right after open, so every
    // run here is stamped kNow.
    frmMain& w = f.open();
    w.history().setClock([] { return kNow; });
    // Queued before AddSearch opens the modal editor; it fills the name and a second field, then
    // confirms with Command1.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
        QVERIFY(editor);
        editor->findChild<QLineEdit*>("Text5")->setText("Coins");
        editor->findChild<QLineEdit*>("Text1")->setText("silver coin");
        emit editor->findChild<ButtonEx*>("Command1")->Click();
    });
    w.AddSearch();
    QCOMPARE(w.model()->rowCount(), 1);
    const QString address = f.row(0).address;
    // The client is keyed by the prepared address, which is what a run fetches.
    f.client.pages[PrepareAddress(address).toLocal8Bit()] = page("3");
    f.select(0);
    w.ExecuteSelected();
    QCOMPARE(f.row(0).result, QStringLiteral("3"));

    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
        QVERIFY(editor);
        editor->findChild<QLineEdit*>("Text5")->setText("Old coins");
        emit editor->findChild<ButtonEx*>("Command1")->Click();
    });
    // Only the name changes; the stored address stays the same.
    w.EditSearch();
    QCOMPARE(f.row(0).name, QStringLiteral("Old coins"));
    QCOMPARE(f.row(0).address, address);
    // A second run after the rename joins the first run's stretch, because history is looked up by
    // address and the count is still 3; the stretch takes the newest name.
    w.ExecuteSelected();
    const QList<Stretch> kept = w.history().stretches(address);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().runs, 2);
    QCOMPARE(kept.first().name, QStringLiteral("Old coins"));
}

void TestHistoryWindow::menuItemsDoWhatTheirButtonsDo_data()
{
    QTest::addColumn<QString>("item");
    // Object names of the menu item and of the button that does the same thing; "double-click"
    // stands for opening the row from the list.
    QTest::addColumn<QString>("button"); // "double-click" for the list's own
    QTest::newRow("Execute") << "menuExecute"
                             << "ButtonEx6";
    QTest::newRow("Open in Browser") << "menuOpen"
                                     << "double-click";
    QTest::newRow("Edit") << "menuEdit"
                          << "ButtonEx2";
    QTest::newRow("Delete") << "menuDelete"
                            << "ButtonEx3";
}

void TestHistoryWindow::menuItemsDoWhatTheirButtonsDo()
{
    QFETCH(QString, item);
    QFETCH(QString, button);
    // The same command on row b of two equal windows: by its button, and by the menu on b while a
    // is selected.
    Window byButton;
    // Two identical windows, so the effects of the button and of the menu can be compared side by
    // side.
    Window byMenu;
    // Index 0 is the name seen in the editor opened by the button, index 1 the name seen in the
    // editor opened from the menu; both stay empty unless the item is Edit.
    QString editorName[2];

    // The button acts on the selected row, so b is selected here.
    byButton.select(1);
    // Cleared after setup, so the logs compare only what the command did.
    byButton.services.log.clear();
    if (item == u"menuEdit")
        noteEditorName(&editorName[0]);
    if (button == u"double-click") {
        // The first click selects b and the double-click then opens it.
        QTest::mouseClick(byButton.viewport(), Qt::LeftButton, {}, byButton.rowCentre(1));
        QTest::mouseDClick(byButton.viewport(), Qt::LeftButton, {}, byButton.rowCentre(1));
    } else {
        emit byButton.child<ButtonEx>(qPrintable(button))->Click();
    }

    // a is selected while the menu is opened on b, so matching results show that the menu acts on
    // the row under the pointer.
    byMenu.select(0);
    byMenu.services.log.clear();
    QStringList items;
    // The editor watch is queued only from within the menu handler, so it cannot fire before the
    // menu is up.
    whenMenuOpens(item, &items, [&] {
        if (item == u"menuEdit")
            noteEditorName(&editorName[1]);
    });
    rightClick(byMenu, byMenu.rowCentre(1));

    // The visible items in order, with "" for each separator.
    QCOMPARE(items, (QStringList{"Execute", "Open in Browser", "Edit…", "Delete", "Undo", "Paste",
                                 "", "Pause", "", "Mark as seen", "Mark all as seen", "",
                                 "History…", "Settings…"}));
    QCOMPARE(byMenu.results(), byButton.results());
    QCOMPARE(byMenu.selected(), byButton.selected());
    QCOMPARE(byMenu.services.log, byButton.services.log);
    QCOMPARE(byMenu.services.opened.size(), byButton.services.opened.size());
    if (!byButton.services.opened.isEmpty())
        QCOMPARE(byMenu.services.opened.first().address, QStringLiteral("http://h/b"));
    QCOMPARE(editorName[1], editorName[0]);
    // And each did something to b.
    const QStringList untouched{"a=New", "b=New"};
    // Guards against both windows doing nothing the same way: either the results changed, a page
    // was opened, or the editor showed b.
    QVERIFY(byButton.results() != untouched || !byButton.services.opened.isEmpty() ||
            editorName[0] == u"b");
}

void TestHistoryWindow::menuFromTheKeyboardActsOnTheSelectedRow_data()
{
    QTest::addColumn<bool>("menuKey");
    QTest::newRow("Menu key") << true;
    QTest::newRow("Shift+F10") << false;
}

void TestHistoryWindow::menuFromTheKeyboardActsOnTheSelectedRow()
{
    QFETCH(bool, menuKey);
    Window f;
    f.select(1);
    f.window->list()->setFocus();
    whenMenuOpens("menuDelete");
    if (menuKey) {
        // The desktop turns the Menu key into a request from the keyboard, sent to the focus.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, {},
                                f.window->list()->mapToGlobal(QPoint()));
        QApplication::sendEvent(f.window->list(), &event);
    } else {
        // Shift+F10 is handled inside the list itself.
        QTest::keyClick(f.window->list(), Qt::Key_F10, Qt::ShiftModifier);
    }
    // Delete took the selected row, b, and left only a.
    QCOMPARE(f.results(), QStringList{"a=New"});
}

void TestHistoryWindow::noRowNoMenu()
{
    Window f;
    // Below the last row.
    MenuWatch below;
    // Five pixels above the viewport's bottom edge, below both rows, so no row is under the
    // pointer.
    rightClick(f, QPoint(10, f.viewport()->height() - 5));
    QVERIFY(!below.result());

    // No row selected.
    f.window->list()->selectionModel()->clear();
    MenuWatch none;
    QTest::keyClick(f.window->list(), Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(!none.result());
    // Both rows remain, so nothing was deleted while no menu was open.
    QCOMPARE(f.window->model()->rowCount(), 2);
}

void TestHistoryWindow::historyWindowShowsTheStretches()
{
    Window f;
    // Choosing History… for a opens its window without a blocking loop, so it can be looked up
    // just after the right-click returns.
    whenMenuOpens("menuHistory");
    rightClick(f, f.rowCentre(0));
    HistoryWindow* h = f.window->historyWindow("http://h/a");
    QVERIFY(h);
    QVERIFY(h->isVisible());
    QCOMPARE(h->windowTitle(), QStringLiteral("History of a"));
    QCOMPARE(h->palette().color(QPalette::Window), QColor(0xEE, 0xEE, 0xFF));

    const HistoryTableModel& table = *h->table();
    QCOMPARE(table.rowCount(), 3);
    // Rows run newest first; each gives from, to, number of runs, result and reason, and a count
    // has an empty reason.
    QCOMPARE(tableRow(table, 0), (QStringList{"13/12/26 00:20", "13/12/26 00:22", "3", "17", ""}));
    QCOMPARE(tableRow(table, 1), (QStringList{"13/12/26 00:10", "13/12/26 00:10", "1", "Error",
                                              "HTTP 429 Too Many Requests"}));
    QCOMPARE(tableRow(table, 2), (QStringList{"13/12/26 00:01", "13/12/26 00:02", "2", "14", ""}));

    const auto ms = [](const char* t) { return double(at(t).toMSecsSinceEpoch()); };
    // The count line holds 14 from 00:01 until 00:20, steps to 17 and ends at the last run, 00:22;
    // the error at 00:10 does not break the held value.
    QCOMPARE(h->countSeries()->points(),
             (QList<QPointF>{
                 {ms("00:01"), 14}, {ms("00:20"), 14}, {ms("00:20"), 17}, {ms("00:22"), 17}}));
    // Failures are drawn on a series of their own at height 0, in a colour unlike the count
    // line's.
    QCOMPARE(h->failureSeries()->points(), (QList<QPointF>{{ms("00:10"), 0}}));
    QVERIFY(h->failureSeries()->color() != h->countSeries()->pen().color());
    const QList<QAbstractAxis*> timeAxes = h->countSeries()->attachedAxes();
    QVERIFY(std::any_of(timeAxes.begin(), timeAxes.end(), [](QAbstractAxis* axis) {
        return qobject_cast<QDateTimeAxis*>(axis) && axis->orientation() == Qt::Horizontal;
    }));
    QVERIFY(h->chartView()->isVisible());
    QVERIFY(!h->findChild<QLabel*>("lEmpty")->isVisible());

    // The copy holds a header and one line per stretch, newest first, in the table's order, with
    // ISO-like times, each line ending in CRLF; an empty reason leaves a trailing comma.
    emit h->findChild<ButtonEx*>("bCopy")->Click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("From,To,Runs,Result,Reason\r\n"
                            "2026-12-13 00:20:00,2026-12-13 00:22:00,3,17,\r\n"
                            "2026-12-13 00:10:00,2026-12-13 00:10:00,1,Error,"
                            "HTTP 429 Too Many Requests\r\n"
                            "2026-12-13 00:01:00,2026-12-13 00:02:00,2,14,\r\n"));
}

void TestHistoryWindow::historyWindowIsOnePerSearch()
{
    Window f;
    f.select(0);
    f.window->ShowHistory();
    HistoryWindow* a = f.window->historyWindow("http://h/a");
    QVERIFY(a);
    // A second request for the same search reuses its window rather than making another.
    f.window->ShowHistory();
    QCOMPARE(f.window->historyWindow("http://h/a"), a);
    // History windows are children of the main window, so counting those children counts the open
    // History windows.
    QCOMPARE(f.window->findChildren<HistoryWindow*>().size(), 1);

    f.select(1);
    f.window->ShowHistory();
    QVERIFY(f.window->historyWindow("http://h/b"));
    QVERIFY(f.window->historyWindow("http://h/b") != a);
    QCOMPARE(f.window->findChildren<HistoryWindow*>().size(), 2);

    // A closed one is gone; the next opening makes a new one.
    a->close();
    // The closed window goes away only when deferred deletions are processed; only then does the
    // lookup return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.window->historyWindow("http://h/a"), nullptr);
    f.select(0);
    f.window->ShowHistory();
    QVERIFY(f.window->historyWindow("http://h/a"));
    QCOMPARE(f.window->findChildren<HistoryWindow*>().size(), 2);
}

void TestHistoryWindow::historyWindowFollowsTheRunsOfItsSearch()
{
    Window f;
    f.select(0);
    f.window->ShowHistory();
    HistoryWindow* h = f.window->historyWindow("http://h/a");
    QVERIFY(h);

    f.client.pages["http://h/a"] = page("17");
    // Another 17 at kNow extends the 00:20 stretch, so the row count stays 3 and the newest row
    // now ends at 01:50 with 4 runs.
    f.window->ExecuteSelected();
    QCOMPARE(h->table()->rowCount(), 3);
    QCOMPARE(tableRow(*h->table(), 0).mid(1, 2), (QStringList{"13/12/26 01:50", "4"}));

    f.client.pages["http://h/a"] = page("20");
    // 20 differs from 17, so it starts a fourth stretch and adds a final chart point at kNow.
    f.window->ExecuteAll();
    QCOMPARE(h->table()->rowCount(), 4);
    QCOMPARE(tableRow(*h->table(), 0).at(3), QStringLiteral("20"));
    QCOMPARE(h->countSeries()->points().last(), QPointF(kNow.toMSecsSinceEpoch(), 20));
}

void TestHistoryWindow::historyWindowWithoutHistorySaysSo()
{
    Window f;
    f.select(1);
    f.window->ShowHistory();
    HistoryWindow* h = f.window->historyWindow("http://h/b");
    QVERIFY(h);
    // b has no recorded runs, so the notice replaces both the chart and the table.
    auto* empty = h->findChild<QLabel*>("lEmpty");
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("No runs of this search have been recorded yet."));
    QVERIFY(!h->chartView()->isVisible());
    QVERIFY(!h->findChild<QTableView*>("tableView")->isVisible());

    // Its first run fills it.
    f.window->ExecuteSelected();
    QVERIFY(!empty->isVisible());
    QCOMPARE(h->table()->rowCount(), 1);
}

void TestHistoryWindow::closingTheMainWindowClosesHistoryWindows()
{
    Window f;
    f.select(0);
    f.window->ShowHistory();
    // A guarded pointer, since closing the main window may delete the History window as well.
    QPointer<HistoryWindow> h = f.window->historyWindow("http://h/a");
    QVERIFY(h && h->isVisible());
    f.window->close();
    // Passes whether the History window was hidden or deleted.
    QVERIFY(!h || !h->isVisible());
}

void TestHistoryWindow::theTableReadsItsRowsAsTheyComeIntoView()
{
    Alone f;
    QStringList results;
    // Neighbouring counts all differ, so each of the 1000 runs is its own stretch.
    for (int i = 0; i < 1000; ++i)
        results << QString::number(i);
    f.runs(results);
    HistoryWindow& h = f.open();
    HistoryTableModel& model = *h.table();
    // One page to begin with, latest first.
    QCOMPARE(model.rowCount(), HistoryTableModel::PageSize);
    // The newest page is read first, and more stretches remain in the store.
    QVERIFY(model.canFetchMore({}));
    QCOMPARE(tableRow(model, 0).at(3), QStringLiteral("999"));

    // Scrolled to the end, the view asks for the next page, and so on to the first stretch.
    auto* view = h.findChild<QTableView*>("tableView");
    int pages = 1;
    while (model.canFetchMore({})) {
        const int before = model.rowCount();
        view->scrollToBottom();
        // The next page arrives through the view's scroll handling, so the check waits for it.
        QTRY_VERIFY(model.rowCount() > before);
        // Each fetch adds exactly one page, and five pages reach 1000 rows, so the page size here
        // is 200.
        QCOMPARE(model.rowCount(), before + HistoryTableModel::PageSize);
        ++pages;
    }
    QCOMPARE(pages, 5);
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(tableRow(model, 999).at(3), QStringLiteral("0"));
    // Stretch ids fall from top to bottom, so no stretch is read twice or out of order.
    for (int i = 1; i < model.rowCount(); ++i)
        QVERIFY(model.stretches().at(i).id < model.stretches().at(i - 1).id);
}

void TestHistoryWindow::copyTakesEveryStretchFromTheStore()
{
    Alone f;
    QStringList results;
    // Runs 0, 100, …, 900 are errors and the rest are 1000 + i; since neighbours always differ,
    // there are 1000 single-run stretches.
    for (int i = 0; i < 1000; ++i)
        results << (i % 100 == 0 ? QStringLiteral("Error") : QString::number(1000 + i));
    f.runs(results);
    HistoryWindow& h = f.open();
    QCOMPARE(h.table()->rowCount(), HistoryTableModel::PageSize);
    emit h.findChild<ButtonEx*>("bCopy")->Click();

    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
    // A header, 1000 stretches, and an empty piece after the final CRLF.
    QCOMPARE(lines.size(), 1 + 1000 + 1);
    QCOMPARE(lines.first(), QStringLiteral("From,To,Runs,Result,Reason"));
    // The newest run is i = 999, made 999 minutes after 01:50, which is 18:29, with count 1999.
    QCOMPARE(lines.at(1), QStringLiteral("2026-12-13 18:29:00,2026-12-13 18:29:00,1,1999,"));
    QCOMPARE(
        lines.at(1000),
        QStringLiteral("2026-12-13 01:50:00,2026-12-13 01:50:00,1,Error,no count on the page"));
    // The text ends with CRLF, so splitting leaves an empty last piece.
    QCOMPARE(lines.last(), QString());
    // Only the first page is in the table still; the window says what it copied.
    QCOMPARE(h.table()->rowCount(), HistoryTableModel::PageSize);
    auto* copied = h.findChild<QLabel*>("lCopied");
    QVERIFY(copied->isVisible());
    QCOMPARE(copied->text(), QStringLiteral("Copied 1,000 rows"));
    // ... for a few seconds.
    QTRY_COMPARE_WITH_TIMEOUT(copied->text(), QString(), 10 * HistoryWindow::CopiedNoticeMs);
}

void TestHistoryWindow::aRunWhileOpenIsAppended()
{
    Window f;
    {
        // A second store on the same file, opened while the main window's store is open.
        Past past(f);
        // 17 again from 00:30, continuing the count of a's newest stretch.
        past.runs("http://h/a", "00:30", 500, fetched(page("17")));
        // Counts 0 through 499, one a minute, each a new stretch; the last is stamped at 17:10,
        // later than kNow.
        for (int i = 0; i < 500; ++i) {
            past.now = past.now.addSecs(60);
            past.store.record("http://h/a", "a", fetched(page(QByteArray::number(i))));
        }
    }
    // Two days later, so the run made here falls after every seeded run.
    f.window->history().setClock([] { return kNow.addDays(2); });
    f.select(0);
    f.window->ShowHistory();
    HistoryWindow* h = f.window->historyWindow("http://h/a");
    QVERIFY(h);
    HistoryTableModel& model = *h->table();
    QCOMPARE(model.rowCount(), HistoryTableModel::PageSize);
    // The top row before the run, used to show that loaded rows shift down rather than being
    // reloaded.
    const Stretch latest = model.stretches().first();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // A new count: one row above the rest; the rows read stay.
    f.client.pages["http://h/a"] = page("600");
    f.window->ExecuteSelected();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 1);
    // The insertion is of row 0 alone, first and last; no reset happens, so the rows already read
    // stay loaded and move down by one.
    QCOMPARE(inserts.first().at(1).toInt(), 0);
    QCOMPARE(inserts.first().at(2).toInt(), 0);
    QCOMPARE(model.rowCount(), HistoryTableModel::PageSize + 1);
    QCOMPARE(model.stretches().at(1), latest);
    QCOMPARE(tableRow(model, 0).at(3), QStringLiteral("600"));
    const qint64 runAt = kNow.addDays(2).toMSecsSinceEpoch();
    QCOMPARE(h->countSeries()->points().last(), QPointF(runAt, 600));

    // The same count again: that row grows.
    f.window->ExecuteSelected();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), 1);
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(tableRow(model, 0).at(2), QStringLiteral("2"));
    // The chart takes it in as reading it all afresh would.
    const QList<QPointF> appended = h->countSeries()->points();
    const QList<QPointF> failures = h->failureSeries()->points();
    // Reading the whole chart afresh must give the same points that the appends built up.
    h->refresh();
    QCOMPARE(appended, h->countSeries()->points());
    QCOMPARE(failures, h->failureSeries()->points());
}

void TestHistoryWindow::aLongHistoryDrawsAtMostTwoPointsAPixel()
{
    Alone f;
    QStringList results;
    // Six weeks of runs an hour apart, the count changing at each, with a spike among them.
    for (int i = 0; i < 1000; ++i)
        results << (i == 567 ? QStringLiteral("90000") : QString::number(100 + (i * 37) % 50));
    // An hour apart, 1000 runs cover about 41.7 days.
    f.runs(results, 3600);
    HistoryWindow& h = f.open();
    // A positive bucket size means the runs were summed into time buckets rather than drawn one by
    // one.
    QVERIFY(h.bucketMs() > 0);
    const QList<QPointF> steps = h.countSeries()->points();
    const int width = h.chartView()->width();
    QVERIFY2(steps.size() <= 2 * width,
             qPrintable(QStringLiteral("%1 points, %2 pixels").arg(steps.size()).arg(width)));
    QVERIFY(std::any_of(steps.begin(), steps.end(), [](QPointF p) { return p.y() == 90000; }));
    // The last point is the last run, an hour before now; (999 × 37) mod 50 = 13, so its count is
    // 113.
    QCOMPARE(steps.last(),
             QPointF(f.now.addSecs(-3600).toMSecsSinceEpoch(), 100 + (999 * 37) % 50));

    // Maximised, it draws finer.
    const qint64 before = h.bucketMs();
    // A wider chart gets smaller buckets and so more points, still at most two per pixel.
    h.resize(h.width() * 2, h.height());
    QTRY_VERIFY(h.bucketMs() < before);
    QVERIFY(h.countSeries()->points().size() <= 2 * h.chartView()->width());
}

void TestHistoryWindow::aHistoryOfAnEarlierVersionShowsItsTableAtOnceAndItsChartOnceSummedUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    QDateTime now = kNow;
    {
        HistoryStore earlier(path, [&] { return now; });
        // The history is written by one store, then closed at the end of the block before the file
        // is copied.
        HistoryStore::Batch batch(earlier);
        // Six weeks of runs an hour apart: the chart needs the sums.
        for (int i = 0; i < 1000; ++i, now = now.addSecs(3600))
            earlier.record("http://h/a", "A", {QString::number(100 + (i * 37) % 50), 200, ""});
    }
    // The same history with its sums, for the chart it should come to.
    QVERIFY(QFile::copy(path, dir.filePath("summed.sqlite")));
    HistoryStore summed(dir.filePath("summed.sqlite"));
    HistoryWindow expected(summed, "http://h/a", "A");
    // One size for both, larger than either window's least: the chart's buckets follow its width.
    const QSize size(900, 700);
    expected.resize(size);
    expected.show();
    QVERIFY(QTest::qWaitForWindowExposed(&expected));
    // Read again at the size it shows at, as a window laid out already would be.
    expected.refresh();
    QVERIFY(!expected.countSeries()->points().isEmpty());

    {
        OtherProgram other(path);
        // Removing the chart table leaves only the runs, so the window opened next has to rebuild
        // the sums.
        QVERIFY(other.run({"DROP TABLE chart"}));
    }
    // Another program's lock holds the build at its end.
    OtherProgram other(path);
    // Holding the write lock keeps the rebuild from finishing while the window opens.
    QVERIFY(other.holdWriteLock());
    HistoryStore store(path);
    HistoryWindow h(store, "http://h/a", "A");
    h.resize(size);
    h.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h));
    // The table needs no sums, so its first page shows at once while the chart waits.
    QCOMPARE(h.table()->rowCount(), int(HistoryTableModel::PageSize));
    QVERIFY(h.findChild<QTableView*>("tableView")->isVisible());
    QVERIFY(h.chartComing());
    auto* coming = h.findChild<QLabel*>("lChartComing");
    QVERIFY(coming->isVisible());
    QVERIFY(coming->text().startsWith("The chart is being prepared"));
    QVERIFY(!h.chartView()->isVisible());
    QVERIFY(!h.findChild<QLabel*>("lEmpty")->isVisible());

    QVERIFY(other.release());
    // Once the lock is released, the rebuild finishes; the wait allows up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!h.chartComing(), 10000);
    QVERIFY(h.chartView()->isVisible());
    QVERIFY(!coming->isVisible());
    // Same width, same bucket size and same points as the copy that kept its sums.
    QCOMPARE(h.chartView()->width(), expected.chartView()->width());
    QCOMPARE(h.bucketMs(), expected.bucketMs());
    QCOMPARE(h.countSeries()->points(), expected.countSeries()->points());
}

void TestHistoryWindow::countAxisTicks_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QList<double>>("ticks");
    // A count of 0 or 1 still gets two ticks, 0 and 1.
    QTest::newRow("0") << "0" << QList<double>{0, 1};
    QTest::newRow("1") << "1" << QList<double>{0, 1};
    // 7 rounds up to a tick at 8 with steps of 2.
    QTest::newRow("7") << "7" << QList<double>{0, 2, 4, 6, 8};
    // The grouped text is read as the count 12000, giving steps of 2000.
    QTest::newRow("12,000") << "12,000" << QList<double>{0, 2000, 4000, 6000, 8000, 10000, 12000};
}

void TestHistoryWindow::countAxisTicks()
{
    QFETCH(QString, count);
    QFETCH(QList<double>, ticks);
    Alone f;
    // An error among the runs is part of the history the axis is built over.
    f.runs({count, count, "Error", count});
    HistoryWindow& h = f.open();
    const QValueAxis& axis = *h.countAxis();
    QCOMPARE(::ticks(axis), ticks);
    // Whole numbers, each a different label.
    QCOMPARE(axis.labelFormat(), QStringLiteral("%.0f"));
    // The line at 0 or at the top tick stays clear of the chart's edges.
    QVERIFY(axis.min() < 0);
    // The axis leaves room below 0 and above the top tick.
    QVERIFY(axis.max() > ticks.last());
}

void TestHistoryWindow::aSingleRunSpansTenMinutes()
{
    Alone f;
    f.runs({"17"});
    HistoryWindow& h = f.open();
    // A single run gives a span of zero, so the axis is widened to five minutes each side of it.
    QCOMPARE(h.timeAxis()->min().toUTC(), kNow.addSecs(-5 * 60));
    QCOMPARE(h.timeAxis()->max().toUTC(), kNow.addSecs(5 * 60));
    // A count of one moment shows as a point.
    QVERIFY(h.countSeries()->pointsVisible());
    QCOMPARE(h.countSeries()->points().first(), QPointF(kNow.toMSecsSinceEpoch(), 17));

    // Runs over a day: the span and a fiftieth of it either side.
    Alone day;
    // Runs at 0, 12 and 24 hours cover 24 hours; a fiftieth of that is 1728 seconds (28.8 minutes)
    // of room on each side.
    day.runs({"1", "2", "3"}, 12 * 3600);
    HistoryWindow& d = day.open();
    QCOMPARE(d.timeAxis()->min().toUTC(), kNow.addSecs(-24 * 3600 / 50));
    QCOMPARE(d.timeAxis()->max().toUTC(), kNow.addSecs(24 * 3600 + 24 * 3600 / 50));
    QVERIFY(!d.countSeries()->pointsVisible());
}

void TestHistoryWindow::theSeenCountIsMarked()
{
    Alone f;
    // Runs at 01:50 (error), 01:51 (12), 01:52 (15), 01:53 (9) and 01:54 (20).
    f.runs({"Error", "12", "15", "9", "20"});
    HistoryWindow& h = f.open();
    // The first count is the seen one.
    const qint64 first = kNow.addSecs(60).toMSecsSinceEpoch();
    QCOMPARE(h.seenSeries()->points(), QList<QPointF>{QPointF(first, 12)});

    // Seen later, after the latest run: marked at the latest run, the axis as tall as it needs.
    f.now = f.now.addDays(1);
    // A seen count of 25 set a day after the last run, which is higher than any recorded count.
    QVERIFY(f.store.setSeen("http://h/a", 25));
    // The window rereads the seen count only when asked.
    h.refreshSeen();
    QCOMPARE(h.seenSeries()->points(),
             QList<QPointF>{QPointF(kNow.addSecs(4 * 60).toMSecsSinceEpoch(), 25)});
    QVERIFY(h.countAxis()->max() >= 25);

    // Never a count, never seen.
    Alone none;
    // Neither result is a count, so there is no seen count to mark.
    none.runs({"Error", "+++"});
    QCOMPARE(none.open().seenSeries()->points(), QList<QPointF>());
}

void TestHistoryWindow::keys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("copies");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape) << false;
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W) << false;
    QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C) << true;
}

void TestHistoryWindow::keys()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, copies);
    Alone f;
    f.runs({"1", "2", "3"});
    // Built on the heap, with a guarded pointer that tracks it, because Escape and Ctrl+W must
    // close and delete it.
    HistoryWindow* h = new HistoryWindow(f.store, "http://h/a", "A");
    QPointer<HistoryWindow> alive = h;
    h->show();
    h->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h));
    // Cleared first, so a key that does not copy leaves the clipboard empty.
    QGuiApplication::clipboard()->clear();
    // With the focus in the table, where the keys are pressed most.
    auto* table = h->findChild<QTableView*>("tableView");
    table->setFocus();
    // The current cell is one cell, yet Ctrl+C copies every stretch.
    table->setCurrentIndex(h->table()->index(1, 3));
    QTest::keySequence(table, keys);
    if (copies) {
        // Three runs make three stretches, so a header and three lines give four CRLFs.
        QCOMPARE(QGuiApplication::clipboard()->text().count("\r\n"), 4);
        QCOMPARE(h->findChild<QLabel*>("lCopied")->text(), QStringLiteral("Copied 3 rows"));
        QVERIFY(h->isVisible());
        // Ctrl+C leaves the window open, so the test deletes it.
        delete h;
    } else {
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        // Closed, and gone as a closed History window goes.
        QTRY_VERIFY(!alive);
    }
}

void TestHistoryWindow::theWindowResizesAndMaximises()
{
    Alone f;
    f.runs({"1", "2", "3"});
    HistoryWindow& h = f.open();
    QVERIFY(h.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Unequal minimum and maximum sizes mean the window can be resized.
    QVERIFY(h.minimumSize() != h.maximumSize());
    auto* table = h.findChild<QTableView*>("tableView");
    const QSize chart = h.chartView()->size();
    const QSize rows = table->size();
    h.resize(h.width() + 300, h.height() + 200);
    // The chart takes the full 300 extra pixels of width; the check waits for the layout to catch
    // up.
    QTRY_VERIFY(h.chartView()->width() == chart.width() + 300);
    // The chart and the table share the room.
    QVERIFY(h.chartView()->height() > chart.height());
    QVERIFY(table->height() > rows.height());
    // The table grows by the same 300 pixels of width, so the two stack rather than sit side by
    // side.
    QCOMPARE(table->width(), rows.width() + 300);
    // The button stays at the bottom right.
    auto* copy = h.findChild<ButtonEx*>("bCopy");
    // Within 20 pixels of the right and bottom edges after the resize.
    QVERIFY(copy->geometry().right() > h.width() - 20);
    QVERIFY(copy->geometry().bottom() > h.height() - 20);
    h.showMaximized();
    QTRY_VERIFY(h.isMaximized());
}

void TestHistoryWindow::theCopyButtonSitsOnTheWindowsOwnBackground()
{
    Alone f;
    f.runs({"1"});
    HistoryWindow& h = f.open();
    auto* copy = h.findChild<ButtonEx*>("bCopy");
    // The button's fixed size.
    QCOMPARE(copy->size(), QSize(110, 31));
    const QImage image = copy->grab().toImage();
    const QRgb background = h.palette().color(QPalette::Window).rgb();
    const int w = image.width() - 1;
    const int b = image.height() - 1;
    // Each corner pixel of the button's image matches the window background, so the button fills
    // no box of its own colour behind its shape.
    for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, b), QPoint(w, b)})
        QCOMPARE(QColor(image.pixel(corner)), QColor(background));
}

void TestHistoryWindow::disabledTextIsReadable()
{
    Alone f;
    // No runs, so the notice of an empty history is the visible label.
    HistoryWindow& h = f.open();
    const QColor background = h.palette().color(QPalette::Window);
    // The notice of an empty history, greyed, as read back from its pixels.
    auto* notice = h.findChild<QLabel*>("lEmpty");
    QVERIFY(notice->isVisible());
    notice->setEnabled(false);
    // The text colour is read from the grabbed pixels as the colour that differs most from the
    // background, rather than taken from the palette.
    const QColor text = mostContrasting(notice->grab().toImage(), background);
    QVERIFY2(contrastRatio(text, background) >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3")
                            .arg(text.name(), background.name())
                            .arg(contrastRatio(text, background))));
    // Each child's disabled palette is checked: window text and button text against the window
    // background, and text against its own base colour, each needing a ratio of at least 4.5.
    for (QWidget* control : h.findChildren<QWidget*>()) {
        if (qobject_cast<ButtonEx*>(control))
            continue; // the button draws its own disabled look
        const QPalette& p = control->palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
            QVERIFY2(contrastRatio(p.color(QPalette::Disabled, role), background) >= 4.5,
                     qPrintable(control->objectName()));
        QVERIFY2(contrastRatio(p.color(QPalette::Disabled, QPalette::Text),
                               p.color(QPalette::Disabled, QPalette::Base)) >= 4.5,
                 qPrintable(control->objectName()));
    }
}

void TestHistoryWindow::tabLeavesTheTable_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Tab") << QKeySequence(Qt::Key_Tab);
    // Shift+Tab arrives as Backtab, so the sequences are built from Key_Backtab.
    QTest::newRow("Shift+Tab") << QKeySequence(Qt::SHIFT | Qt::Key_Backtab);
    QTest::newRow("Ctrl+Tab") << QKeySequence(Qt::CTRL | Qt::Key_Tab);
    QTest::newRow("Ctrl+Shift+Tab") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab);
}

void TestHistoryWindow::tabLeavesTheTable()
{
    QFETCH(QKeySequence, keys);
    Alone f;
    f.runs({"1", "2", "3"});
    HistoryWindow& h = f.open();
    h.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h));
    auto* table = h.findChild<QTableView*>("tableView");
    auto* copy = h.findChild<ButtonEx*>("bCopy");
    // The focus starts in the table, where it shows.
    QCOMPARE(QApplication::focusWidget(), table);
    // Arrows move between the cells.
    table->setCurrentIndex(h.table()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Right);
    QCOMPARE(table->currentIndex(), h.table()->index(0, 1));
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex(), h.table()->index(1, 1));

    // Either way round, the only other stop is Copy as CSV; the next Tab comes back.
    QTest::keySequence(table, keys);
    QCOMPARE(QApplication::focusWidget(), copy);
    QCOMPARE(table->currentIndex(), h.table()->index(1, 1));
    QTest::keyClick(copy, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), table);
    // Copy as CSV is pressed from the keyboard where Tab took the focus.
    QTest::keyClick(table, Qt::Key_Tab);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(copy, Qt::Key_Space);
    // Three stretches, so a header and three lines give four CRLFs.
    QCOMPARE(QGuiApplication::clipboard()->text().count("\r\n"), 4);
}

void TestHistoryWindow::theChartTakesNoFocus()
{
    Alone f;
    f.runs({"1", "2"});
    HistoryWindow& h = f.open();
    QWidget* chart = h.chartView();
    QVERIFY(chart->isVisible());
    // The chart view and each of its child widgets.
    QList<QWidget*> parts = chart->findChildren<QWidget*>();
    parts << chart;
    for (QWidget* part : parts) {
        // Parts that are not shown are skipped.
        if (!part->isVisible())
            continue;
        QCOMPARE(part->focusPolicy(), Qt::NoFocus);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(part);
        QVERIFY(a);
        // Each visible part must report that it cannot take focus, yet have a non-empty accessible
        // name.
        QVERIFY2(!a->state().focusable, part->metaObject()->className());
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), part->metaObject()->className());
    }
}

// Makes the application and runs every private slot in order, calling initMain first, before the
// application exists.
QTEST_MAIN(TestHistoryWindow)

#include "tst_historywindow.moc"
