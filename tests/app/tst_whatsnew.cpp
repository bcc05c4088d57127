// What is new since the user looked, in the main window: the bold name and the tooltip of a new
// search, the ways of looking that set its seen count, and the alert on a rise (AlertOn=new)
// against the alert on any items found (AlertOn=found, the default).
#include "app/historywindow.h"
#include "history/historystore.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pages.h"

#include <QAccessible>
#include <QApplication>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// The searches a, b, c... (with the alert mark when asked), and a way to run one at a count.
struct Searches : Fixture {
    explicit Searches(const QList<QByteArray>& names, bool alert = false)
        : Fixture(searchListOf(names, alert), true)
    {}
    // Runs row i with the page giving count.
    void run(int i, const QByteArray& count)
    {
        const QString address = row(i).address.trimmed();
        client.pages[address.toUtf8()] = pages::count(count);
        select(i);
        // ExecuteSelected runs whichever row is selected, so the select above must come first;
        // running row i without it would run the previous selection.
        window->ExecuteSelected();
    }
    bool bold(int i) const
    {
        // Only the name column's FontRole is read. An invalid variant means the model gives no
        // font of its own, which counts as not bold.
        const QVariant font = window->model()->data(
            window->model()->index(i, SearchListModel::NameColumn), Qt::FontRole);
        return font.isValid() && font.value<QFont>().bold();
    }
    std::optional<double> seen(int i) const
    {
        // The seen count lives in the history, keyed by the row's address, not in the row. A
        // search with nothing recorded at its address gives nullopt rather than 0.
        const auto s = window->history().seen(row(i).address);
        return s ? std::optional<double>(s->count) : std::nullopt;
    }
    // Picks the item of the list's menu, opened from the keyboard on row i.
    void pickFromMenu(int i, const char* item)
    {
        select(i);
        // The zero timer is queued before the key press so that it fires once the menu is up. If
        // no popup is active by then, the lambda returns and nothing is picked, which leaves the
        // caller's checks to fail.
        QTimer::singleShot(0, [item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // The item is found by object name, such as "menuMarkSeen". A name the menu lacks
            // triggers nothing, but the menu is still closed.
            if (auto* action = menu->findChild<QAction*>(QLatin1String(item)))
                action->trigger();
            menu->close();
        });
        // The key has to reach the list, so it gets focus first. Shift+F10 is the keyboard's way
        // to open a context menu.
        window->list()->setFocus();
        QTest::keyClick(window->list(), Qt::Key_F10, Qt::ShiftModifier);
    }
};

} // namespace

class TestWhatsNew : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points the standard writable locations away from the user's own, so settings
        // and history written here don't mix with them.
        QStandardPaths::setTestModeEnabled(true);
        // The expected texts, like "12 items found" and the tooltip's "(15 in all", assume US
        // English wording and number formats.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void alertOnNewAgainstFound_data();
    void alertOnNewAgainstFound();
    void minuteReminderOnNewStopsOnceSeen_data();
    void minuteReminderOnNewStopsOnceSeen();
    void newNameIsBoldAndNothingElseChanges();
    void toolTipStartsWithWhatIsNew();
    void screenReaderHearsTheToolTip_data();
    void screenReaderHearsTheToolTip();
    void waysOfLookingSetTheSeenCount_data();
    void waysOfLookingSetTheSeenCount();
    void historyWindowFollowsTheSeenCount();
    void changedAddressStartsAfresh();
    void nothingOfItGoesIntoTheList();
};

void TestWhatsNew::alertOnNewAgainstFound_data()
{
    // Each step is a count the page gives, or "look" (Mark as seen); after each run, "S" when the
    // alert sounded, "-" when not, and the notifications' bodies in order.
    QTest::addColumn<QString>("setting"); // "<absent>": not stored
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("sounds");
    QTest::addColumn<QStringList>("bodies");
    // With found, each run with items sounds. The first run sets the seen count to 12, so 15 reads
    // "3 new". "look" raises the seen count to 15, so 14 is plain and 16 reads "1 new". The final
    // 0 neither sounds nor notifies.
    const QStringList steps{"12", "12", "15", "look", "15", "10", "14", "16", "0"};
    QTest::newRow("absent: every run with items")
        << "<absent>" << steps << "SSSSSSS-" << QStringList{"12 items found",
                                                            "12 items found",
                                                            "3 new since you looked, 15 in all",
                                                            "15 items found",
                                                            "10 items found",
                                                            "14 items found",
                                                            "1 new since you looked, 16 in all"};
    QTest::newRow("found: the same")
        << "found" << steps << "SSSSSSS-" << QStringList{"12 items found",
                                                         "12 items found",
                                                         "3 new since you looked, 15 in all",
                                                         "15 items found",
                                                         "10 items found",
                                                         "14 items found",
                                                         "1 new since you looked, 16 in all"};
    // This row checks the singular "1 item found". A rise of one over a seen 1 still uses the "new
    // since you looked" form.
    QTest::newRow("found: one item, then one new")
        << "found" << QStringList{"1", "1", "2"} << "SSS"
        << QStringList{"1 item found", "1 item found", "1 new since you looked, 2 in all"};
    // With new, the first run only sets the seen count. Only 15 over a seen 12, and 16 over a seen
    // 15 after "look", sound, giving "--S---S-" for 8 runs and 2 bodies.
    QTest::newRow("new: only a rise above the count seen")
        << "new" << steps << "--S---S-"
        << QStringList{"3 new since you looked, 15 in all", "1 new since you looked, 16 in all"};
    // The seen count stays 5 throughout. 7 is new, the failed run is silent and leaves it, 7 is
    // new again because nobody looked, and 8 reads 3 new.
    QTest::newRow("new: still new at the next run, no count between")
        << "new" << QStringList{"5", "7", "Error", "7", "8"} << "-S-SS"
        << QStringList{"2 new since you looked, 7 in all", "2 new since you looked, 7 in all",
                       "3 new since you looked, 8 in all"};
}

void TestWhatsNew::alertOnNewAgainstFound()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, steps);
    QFETCH(QString, sounds);
    QFETCH(QStringList, bodies);
    // The alert mark is set on the search, so whether anything sounds depends only on AlertOn.
    Searches f({"a"}, true);
    // Leaving the key out entirely checks that the default behaves like found.
    if (setting != "<absent>")
        f.services.settings.insert("Tavrin/Misc/AlertOn", setting);
    f.open();
    QString heard;
    for (const QString& step : steps) {
        // "look" is not a run, so it adds no mark to heard. That is why heard has one mark fewer
        // than steps when the steps include a look.
        if (step == u"look") {
            f.window->MarkSeen();
            continue;
        }
        // The sound count is taken before the run, so each step is judged only by the sounds that
        // run added.
        const qsizetype before = f.services.sounds.size();
        if (step == u"Error")
            f.client.pages.remove("http://h/a");
        f.run(0, step == u"Error" ? QByteArray() : step.toUtf8());
        const bool sounded = f.services.sounds.size() > before;
        heard += sounded ? 'S' : '-';
        // The icon says whether the alert sounded, as it always has.
        QCOMPARE(f.row(0).icon == RowIcon::Alert, sounded);
    }
    QCOMPARE(heard, sounds);
    QStringList posted;
    for (const auto& notice : f.services.notices) {
        // Every notification has the search's name as its summary; only the bodies differ between
        // runs.
        QCOMPARE(notice.summary, "a");
        posted << notice.body;
    }
    QCOMPARE(posted, bodies);
}

void TestWhatsNew::minuteReminderOnNewStopsOnceSeen_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("remindersAfterLook");
    QTest::newRow("found: reminds on") << "found" << 1;
    QTest::newRow("new: silent once seen") << "new" << 0;
}

void TestWhatsNew::minuteReminderOnNewStopsOnceSeen()
{
    QFETCH(QString, setting);
    QFETCH(int, remindersAfterLook);
    Searches f({"a", "b"}, true);
    f.services.settings.insert("Tavrin/Misc/AlertOn", setting);
    // The timer setting is stored before open so that the window starts with it. Timer1Tick is
    // then called directly instead of waiting a minute.
    f.services.settings.insert("Tavrin/Misc/Timer", "60");
    f.open();
    f.run(0, "12");
    f.run(0, "15");
    f.run(1, "12");
    // Both a and b end at 15 over a seen 12, so both are new and both are in the alert state.
    f.run(1, "15");
    QCOMPARE(f.row(0).icon, RowIcon::Alert);
    f.services.sounds.clear();
    f.window->Timer1Tick();
    // One reminder sounds for each of the two alerted rows.
    QCOMPARE(f.services.sounds.size(), 2);
    f.select(0);
    // Only a is marked seen, because MarkSeen acts on the selected row.
    f.window->MarkSeen();
    f.services.sounds.clear();
    f.window->Timer1Tick();
    // b is still new and reminds either way.
    QCOMPARE(f.services.sounds.size(), 1 + remindersAfterLook);
    // The icon stays as the run left it.
    QCOMPARE(f.row(0).icon, RowIcon::Alert);
}

void TestWhatsNew::newNameIsBoldAndNothingElseChanges()
{
    Searches f({"a", "b"});
    f.open();
    f.run(0, "12");
    f.run(1, "12");
    QVERIFY(!f.bold(0));
    // The row is copied before the rise so that its name can be compared afterwards.
    const SavedSearch before = f.row(0);
    // The spy is made before the rise. It is cleared again before MarkSeen, so only the signals
    // from looking are checked later.
    QSignalSpy changed(f.window->model(), &QAbstractItemModel::dataChanged);
    f.run(0, "15");
    QVERIFY(f.bold(0));
    QVERIFY(!f.bold(1));
    // Only the name's weight: the other columns, the texts and the icon are a run's as always.
    for (int column : {SearchListModel::LastSearchColumn, SearchListModel::ResultColumn})
        QVERIFY(
            !f.window->model()->data(f.window->model()->index(0, column), Qt::FontRole).isValid());
    QCOMPARE(f.row(0).result, "15");
    // Without the alert mark a rise shows the Matches icon. Being new changes only the name's
    // weight.
    QCOMPARE(f.row(0).icon, RowIcon::Matches);
    QCOMPARE(f.row(0).name, before.name);

    // Looking tells the view to draw the name again, not bold.
    changed.clear();
    f.select(0);
    f.window->MarkSeen();
    QVERIFY(!f.bold(0));
    // The first argument of dataChanged is the top-left index and the third is the list of roles.
    // Row 0 has to be repainted with FontRole among the roles, or the view would keep the bold
    // name.
    QVERIFY(std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& args) {
        return args[0].toModelIndex().row() == 0 &&
               args[2].value<QList<int>>().contains(Qt::FontRole);
    }));
    // A fall and a rise back to the count seen is not new.
    f.run(0, "9");
    f.run(0, "15");
    QVERIFY(!f.bold(0));
    f.run(0, "16");
    QVERIFY(f.bold(0));
}

void TestWhatsNew::toolTipStartsWithWhatIsNew()
{
    Searches f({"a"});
    f.open();
    f.run(0, "12");
    const auto tip = [&] {
        return f.window->model()->data(f.window->model()->index(0, 0), Qt::ToolTipRole).toString();
    };
    QVERIFY(!tip().contains("new since you looked"));
    f.run(0, "15");
    // The message shows the whole tooltip when the start doesn't match. The date after "seen "
    // varies, so only the start is compared.
    QVERIFY2(tip().startsWith("3 new since you looked (15 in all, seen "), qPrintable(tip()));
    f.window->MarkSeen();
    // MarkSeen here acts on row 0 without a select, because the runs above left it selected.
    QVERIFY(!tip().contains("new since you looked"));
}

void TestWhatsNew::screenReaderHearsTheToolTip_data()
{
    // Each step is a count the page gives, or "refused": the address can't be opened.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("descriptionStart");
    QTest::addColumn<QString>("descriptionHas");
    const QString fresh = "3 new since you looked (15 in all, seen ";
    // Each tooltip starts with what is new and then holds the details. "15 (1 run)" and "12 (1
    // run)" are taken as plain substrings of that text.
    QTest::newRow("new: the bold name")
        << QStringList{"12", "15"} << int(SearchListModel::NameColumn) << "a" << fresh
        << "15 (1 run)";
    QTest::newRow("new: the result")
        << QStringList{"12", "15"} << int(SearchListModel::ResultColumn) << "15" << fresh
        << "12 (1 run)";
    QTest::newRow("new: the last run")
        << QStringList{"12", "15"} << int(SearchListModel::LastSearchColumn) << "<shown>" << fresh
        << "+3 since";
    QTest::newRow("why a run failed")
        << QStringList{"7", "refused"} << int(SearchListModel::NameColumn) << "a"
        << ""
        << "connection refused (1 run)";
    // A search whose only run failed has an empty result cell, which a screen reader names "no
    // result".
    QTest::newRow("failed, no result")
        << QStringList{"refused"} << int(SearchListModel::ResultColumn) << "no result"
        << ""
        << "connection refused (1 run)";
    // "empty": the list holds the search with an empty result.
    QTest::newRow("never run, empty: no result")
        << QStringList{"empty"} << int(SearchListModel::ResultColumn) << "no result"
        << ""
        << "";
    QTest::newRow("never run, empty: the name")
        << QStringList{"empty"} << int(SearchListModel::NameColumn) << "a"
        << ""
        << "";
    // With no runs and the list as built, the result cell reads "New" and the tooltip is empty.
    QTest::newRow("never run: the list's result")
        << QStringList{} << int(SearchListModel::ResultColumn) << "New"
        << ""
        << "";
    QTest::newRow("a count of 0") << QStringList{"0"} << int(SearchListModel::ResultColumn) << "0"
                                  << ""
                                  << "0 (1 run)";
}

// What the pointer reads in a row's tooltip, a screen reader hears as the cell's description, on
// the window's own list; an empty result cell is named, the other cells keep their texts.
void TestWhatsNew::screenReaderHearsTheToolTip()
{
    QFETCH(QStringList, steps);
    QFETCH(int, column);
    QFETCH(QString, name);
    QFETCH(QString, descriptionStart);
    QFETCH(QString, descriptionHas);
    Searches f({"a"});
    if (steps == QStringList{"empty"}) {
        // The list file is written before open replaces it. Going by the bytes checked in
        // nothingOfItGoesIntoTheList, the lines are the name, the last-run text, the result and
        // the address, so this result line is empty.
        QFile list(f.path());
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("a\r\nNew\r\n\r\nhttp://h/a\r\n");
        steps.clear();
    }
    f.open();
    // The window is shown and exposed so that the accessibility interface of the list is built on
    // a real view.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    for (const QString& step : steps) {
        // A refusal is run by hand rather than with run(), because run() would put a page back at
        // the address.
        if (step == u"refused") {
            f.client.pages.remove("http://h/a");
            f.client.failures["http://h/a"] = "connection refused";
            f.select(0);
            f.window->ExecuteSelected();
        } else {
            f.run(0, step.toUtf8());
        }
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.window->list());
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->tableInterface()->rowCount(), 1);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(0, column);
    QVERIFY(cell);
    const QModelIndex index = f.window->model()->index(0, column);
    // A name of "<shown>" means the cell is named by whatever the model displays.
    QCOMPARE(cell->text(QAccessible::Name), name == u"<shown>" ? index.data().toString() : name);
    const QString description = cell->text(QAccessible::Description);
    QCOMPARE(description, index.data(Qt::ToolTipRole).toString());
    QVERIFY2(descriptionStart.isEmpty() || description.startsWith(descriptionStart),
             qPrintable(description));
    QVERIFY2(descriptionHas.isEmpty() || description.contains(descriptionHas),
             qPrintable(description));
    // With no runs there is nothing to describe, so the description must be empty, not just
    // unmatched.
    if (steps.isEmpty())
        QVERIFY(description.isEmpty());
}

void TestWhatsNew::waysOfLookingSetTheSeenCount_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("bothSeen");
    QTest::newRow("double-click") << "double-click" << false;
    QTest::newRow("Return") << "Return" << false;
    QTest::newRow("the menu's Open") << "menuOpen" << false;
    QTest::newRow("a notification's Open") << "notification" << false;
    QTest::newRow("Mark as seen") << "menuMarkSeen" << false;
    // Only "Mark all as seen" also moves b's seen count; every other way of looking touches only
    // a.
    QTest::newRow("Mark all as seen") << "menuMarkAllSeen" << true;
}

void TestWhatsNew::waysOfLookingSetTheSeenCount()
{
    QFETCH(QString, way);
    QFETCH(bool, bothSeen);
    Searches f({"a", "b"}, true);
    frmMain& w = f.open();
    w.show();
    // The window must be active for the mouse, the key and the popup menu to reach the list.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // b runs first, so a's 15 is the last of the 4 notifications and notices.last() belongs to a.
    f.run(1, "12");
    f.run(1, "15");
    f.run(0, "12");
    f.run(0, "15");
    QCOMPARE(f.services.notices.size(), 4);
    QVERIFY(f.bold(0) && f.bold(1));
    QCOMPARE(f.seen(0), 12.0);

    f.select(0);
    if (way == u"double-click") {
        const QPoint onRow = w.list()->visualRect(w.model()->index(0, 0)).center();
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, onRow);
        QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {}, onRow);
    } else if (way == u"Return") {
        w.list()->setFocus();
        QTest::keyClick(w.list(), Qt::Key_Return);
    } else if (way == u"notification") {
        // The row's latest notification, with the selection elsewhere.
        f.select(1);
        f.services.notices.last().onOpen();
    } else {
        f.pickFromMenu(0, qPrintable(way));
    }
    // Opening ways open the address once. Marking ways open nothing but still set the seen count.
    QCOMPARE(f.services.opened.size(), way.startsWith("menuMark") ? 0 : 1);
    QCOMPARE(f.seen(0), 15.0);
    QVERIFY(!f.bold(0));
    QCOMPARE(f.seen(1), bothSeen ? 15.0 : 12.0);
    QCOMPARE(f.bold(1), !bothSeen);
    // The search's next rise counts from there.
    f.run(0, "17");
    QCOMPARE(f.services.notices.last().body, "2 new since you looked, 17 in all");
}

void TestWhatsNew::historyWindowFollowsTheSeenCount()
{
    Searches f({"a"});
    frmMain& w = f.open();
    f.run(0, "12");
    f.run(0, "15");
    w.ShowHistory();
    // The history window is looked up by the search's address. MarkSeen below acts on row 0, which
    // is still selected from the runs.
    auto* history = w.historyWindow(f.row(0).address);
    QVERIFY(history);
    const auto seenCounts = [&] {
        QList<qreal> counts;
        for (const QPointF& p : history->seenSeries()->points())
            counts << p.y();
        return counts;
    };
    // The seen series is expected to hold one point, at the count seen. After MarkSeen it moves to
    // 15 instead of gaining a second point.
    QCOMPARE(seenCounts(), QList<qreal>{12});
    w.MarkSeen();
    QCOMPARE(seenCounts(), QList<qreal>{15});
    history->close();
}

void TestWhatsNew::changedAddressStartsAfresh()
{
    Searches f({"a"});
    f.open();
    f.run(0, "12");
    f.run(0, "15");
    QVERIFY(f.bold(0));
    SavedSearch edited = f.row(0);
    edited.address = "http://h/a2";
    // The new address has no seen count of its own, so the name is no longer bold.
    f.window->model()->replaceRow(0, edited);
    QVERIFY(!f.bold(0));
    // The first run at the new address sets its seen count, like a first run anywhere, and so is
    // not new.
    f.run(0, "20");
    QVERIFY(!f.bold(0));
    QCOMPARE(f.seen(0), 20.0);
}

void TestWhatsNew::nothingOfItGoesIntoTheList()
{
    Searches f({"a"});
    frmMain& w = f.open();
    f.run(0, "12");
    f.run(0, "15");
    w.MarkSeen();
    w.close();
    // The file holds only the name, the last-run text, the result and the address. Neither the
    // seen count nor the bold state is saved into the list.
    QCOMPARE(f.fileBytes(), "a\r\n" + f.services.timeText.toUtf8() + "\r\n15\r\nhttp://h/a\r\n");
}

QTEST_MAIN(TestWhatsNew)
#include "tst_whatsnew.moc"
