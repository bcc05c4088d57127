// The keyboard and assistive technology: the main window's keys, and the roles, names and actions
// that the controls of both windows show through Qt's accessibility interfaces.
#include "app/historywindow.h"
#include "app/mgetrandomlabel.h"
#include "app/mweblink.h"
#include "app/settingswindow.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modal.h"
#include "tests/support/pages.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// The help page of a program in the folder, which the test makes.
QString makeHelpPage(const QString& folder)
{
    QDir().mkpath(folder);
    QFile page(QDir(folder).filePath("help.html"));
    page.open(QIODevice::WriteOnly);
    page.write("<!DOCTYPE html><title>Tavrin Help</title>");
    return QUrl::fromLocalFile(page.fileName()).toString();
}

// In an expected effect, the address of the window's help page.
const QString kHelpPage = QStringLiteral("<help page>");

// A shown, active main window over the searches a and b, b selected, each page counting 3; its
// help page is beside it, as a portable copy's is.
struct Window : Fixture {
    // The file URL of the help page made in the fixture's folder. windowKeys and
    // linksArePressedLikeAClick swap kHelpPage for it before comparing.
    QString helpPage;
    Window() : Fixture(searchListOf({"a", "b"}), true)
    {
        helpPage = makeHelpPage(dir.path());
        // The Timer setting goes in before open(); controlRows expects the countdown label
        // lCountdown to read "15 minutes until next run...".
        services.settings.insert("Tavrin/Misc/Timer", "15");
        for (const QByteArray name : {"a", "b"})
            client.pages["http://h/" + name] = pages::count("3");
        // What Ctrl+V pastes.
        QGuiApplication::clipboard()->setText("https://www.ebay.com/sch/i.html?_nkw=radio");
        // The window must be shown and made active before keys are sent; tests still QVERIFY
        // active() before they click.
        open().show();
        QApplication::setActiveWindow(window.get());
        // Row 1 is b. So F2 edits b ("editor:b"), Delete leaves only a ("rows:a"), F5 fetches only
        // b, and the history window is named "History of b".
        select(1);
    }
    // False if the window does not become active within QTest's default wait.
    bool active() const { return QTest::qWaitForWindowActive(window.get()); }
};

// Notes every editor that opens, other than the one left alone, with the name it shows, and
// closes it as by its close box.
class EditorWatch : public QObject {
public:
    // The zero-interval timer fires on every pass of the event loop, including the nested loop of
    // a modal editor. An editor opened by a key is therefore noted and closed from inside its own
    // loop, and the command that opened it can return.
    explicit EditorWatch(eBay* leftAlone = nullptr) : m_leftAlone(leftAlone)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Only a modal eBay counts; any other modal widget is ignored and left open.
            auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
            // In noKeyActsWhileTheEditorIsOpen the editor under test is passed here, so only an
            // editor that a key opens on top of it is noted.
            if (!editor || editor == m_leftAlone)
                return;
            // Records the name box Text5 after "editor:". Insert gives "editor:", F2 on b gives
            // "editor:b", and pasting the clipboard's eBay address gives "editor:radio".
            opened << "editor:" + editor->findChild<QLineEdit*>("Text5")->text();
            // Closing ends the editor's modal loop; without it the key or command under test would
            // not return.
            editor->close();
        });
        m_timer.start(0);
    }
    // The editors seen, in the order they opened.
    QStringList opened;

private:
    QTimer m_timer;
    // The editor this watch never notes or closes; null watches every editor.
    eBay* m_leftAlone;
};

// What the window did: editors opened, pages fetched and opened, rows left, and whether it
// closed.
QStringList effects(const Window& w, const EditorWatch& editors, const QStringList& rowsBefore)
{
    QStringList done = editors.opened;
    for (const QByteArray& address : w.client.opened)
        done << "fetch:" + QString::fromUtf8(address);
    for (const auto& request : w.services.opened)
        done << "open:" + request.address;
    // Rows are noted only when their names differ from rowsBefore. Delete with b selected leaves
    // "rows:a"; an unchanged list adds nothing.
    QStringList rows;
    for (const SavedSearch& row : w.window->model()->rows())
        rows << row.name;
    if (rows != rowsBefore)
        done << "rows:" + rows.join(u',');
    // Ctrl+Q hides the window, which shows here as "closed".
    if (!w.window->isVisible())
        done << "closed";
    // The settings window may not exist yet, so the pointer is checked before its visibility.
    if (w.window->settingsWindow() && w.window->settingsWindow()->isVisible())
        done << "settings";
    return done;
}

// The row names the Window fixture starts with, given to effects as rowsBefore.
const QStringList kRows{"a", "b"};

// The keys of the main window.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
// Used by windowKeys_data, which looks entries up by name, and by
// noKeyActsWhileTheEditorIsOpen_data, which takes every entry. Names must stay unique: each lookup
// then adds one data row. Keypad Enter carries KeypadModifier, as a key from the number pad does.
const Key kWindowKeys[] = {
    {"Insert", Qt::Key_Insert, Qt::NoModifier},
    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
    {"F2", Qt::Key_F2, Qt::NoModifier},
    {"Delete", Qt::Key_Delete, Qt::NoModifier},
    {"F5", Qt::Key_F5, Qt::NoModifier},
    {"Shift+F5", Qt::Key_F5, Qt::ShiftModifier},
    {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier},
    {"F1", Qt::Key_F1, Qt::NoModifier},
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Ctrl+Comma", Qt::Key_Comma, Qt::ControlModifier},
    {"Ctrl+M", Qt::Key_M, Qt::ControlModifier},
    {"Ctrl+Shift+M", Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+P", Qt::Key_P, Qt::ControlModifier},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
};

// Both windows: the main window and an editor over it, the promotional link at a text of the
// test's choosing.
struct Windows : Window {
    // Declared before editor so both strings are constructed before the editor, which is given
    // them.
    QString searchName, searchURL;
    // The editor is built with the main window as parent but is never shown; only its accessible
    // interfaces are read.
    eBay editor{services, searchName, searchURL, window.get()};
    Windows()
    {
        // The promotional link gets PromoTexts.at(9) as text and tool tip. controls then compares
        // that entry with Label1's accessible description.
        child<QLabel>("Label1")->setText(PromoTexts.at(9));
        child<QLabel>("Label1")->setToolTip(PromoTexts.at(9));
    }
    // Maps a ControlRow window name to its top widget; any name other than "SettingsWindow" or
    // "eBay", "frmMain" included, gives the main window.
    QWidget* top(const QString& name)
    {
        if (name == u"SettingsWindow") {
            // ShowSettings creates the settings window on first use, so the pointer is read only
            // after it.
            window->ShowSettings();
            return window->settingsWindow();
        }
        return name == u"eBay" ? static_cast<QWidget*>(&editor) : window.get();
    }
};

// What assistive technology sees of one control.
struct ControlRow {
    const char* window;
    const char* control;
    QAccessible::Role role;
    QString name;
    // Compared with actionNames() as a whole list, so order counts: a list offers showMenu before
    // press.
    QStringList actions;
    // The labels that a screen reader reads with the control.
    QStringList labelledBy{};
};

// Builds the one table of expected accessible roles, names and actions. controls checks each row,
// and everyControlIsInTheTable checks that no control of a window is left out.
std::vector<ControlRow> controlRows()
{
    const QStringList none;
    const QStringList press{QAccessibleActionInterface::pressAction()};
    const QStringList focus{QAccessibleActionInterface::setFocusAction()};
    const QStringList toggle{QAccessibleActionInterface::toggleAction(),
                             QAccessibleActionInterface::setFocusAction()};
    const QStringList list{QAccessibleActionInterface::showMenuAction(),
                           QAccessibleActionInterface::pressAction()};
    // The list caption's label carries this text as its accessible name.
    const QString listCaption = "Searches: (double-click search to view actual web page)";
    std::vector<ControlRow> rows{
        {"frmMain", "Label2", QAccessible::StaticText, listCaption, none},
        {"frmMain", "Label3", QAccessible::Link, "Help", press},
        {"frmMain", "ListView1", QAccessible::Tree, "Searches", none},
        {"frmMain", "lCountdown", QAccessible::StaticText, "15 minutes until next run...", none},
        {"frmMain", "Label1", QAccessible::Link, "Click this link!", press},
    };

    // Object names of the editor's labels and the text each shows; each becomes a StaticText row
    // named by its text.
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Name of this search:"},
        {"Label2", "Words in Title (required):"},
        {"Label3", "Words to Exclude:"},
        {"Label12", "Select Category:"},
        {"Label4", "or Enter Category#"},
        {"Label5", "Country:"},
        {"Label10", "Auction Currency:"},
        {"Label6", "Price Range:"},
        {"Label11", "Sort By:"},
        {"Label7", "Between"},
        {"Label8", "and"},
        {"Label13", "Items near me:"},
        {"Label14", "(Zip or Postal Code)"},
        {"Label15", "Items within"},
        {"Label16", "miles of"},
        {"Label9", "Notify me about:"},
    };
    for (const auto& [label, text] : labels)
        rows.push_back({"eBay", label, QAccessible::StaticText, text, none});
    // The separator line has an empty name and takes no action.
    rows.push_back({"eBay", "Line1", QAccessible::Separator, "", none});

    // A box is named by its labels; "Price Range:" names the first box of the two.
    const auto box = [&](const char* name, const QStringList& labelTexts) {
        // The name is the labels joined by spaces. For Text3, labelled by "Price Range:" and
        // "Between", that gives "Price Range: Between".
        rows.push_back(
            {"eBay", name, QAccessible::EditableText, labelTexts.join(u' '), focus, labelTexts});
    };
    box("Text5", {"Name of this search:"});
    box("Text1", {"Words in Title (required):"});
    box("Text2", {"Words to Exclude:"});
    box("Text6", {"or Enter Category#"});
    box("Text3", {"Price Range:", "Between"});
    // Text4 is named "Price Range: and" but labelled only by "and"; the box helper would name it
    // "and", so it gets its own row.
    rows.push_back(
        {"eBay", "Text4", QAccessible::EditableText, "Price Range: and", focus, {"and"}});
    // Named "Items within miles of", from its two labels.
    box("txtDisMiles", {"Items within", "miles of"});
    box("txtZip", {"(Zip or Postal Code)"});

    // On this desktop a list's name is the choice it shows, and its label comes as the label it
    // is labelled by; the match list has no label, its choices say what it is.
    const auto combo = [&](const char* name, const char* shown, const QStringList& label) {
        rows.push_back({"eBay", name, QAccessible::ComboBox, shown, list, label});
    };
    // Combo1 has no label, so controls skips the check of its accessibleName and expects no Label
    // relation.
    combo("Combo1", "All of these words", {});
    combo("Combo2", "All Categories", {"Select Category:"});
    combo("Combo3", "United States", {"Country:"});
    combo("Combo5", "Any currency", {"Auction Currency:"});
    combo("Combo6", "Items ending first", {"Sort By:"});
    combo("Combo4", "All items", {"Notify me about:"});

    rows.push_back(
        {"eBay", "Check1", QAccessible::CheckBox, "Search titles and descriptions", toggle});
    rows.push_back(
        {"eBay", "Check2", QAccessible::CheckBox, "Sound alert if a match is found", toggle});
    // CheckDis is both named and labelled by the text of Label13, "Items near me:".
    rows.push_back(
        {"eBay", "CheckDis", QAccessible::CheckBox, "Items near me:", toggle, {"Items near me:"}});

    // One text serves as the label's name, the box's name and the box's label.
    const QString interval = "Minutes between automatic runs (0 to stop):";
    const QString alertOn = "Sound the alert when a search finds:";
    rows.push_back({"SettingsWindow", "lblInterval", QAccessible::StaticText, interval, none});
    rows.push_back({"SettingsWindow", "lblAlertOn", QAccessible::StaticText, alertOn, none});
    rows.push_back(
        {"SettingsWindow", "txtInterval", QAccessible::EditableText, interval, focus, {interval}});
    // A settings list is named by the choice it shows ("items") and labelled by lblAlertOn.
    rows.push_back(
        {"SettingsWindow", "cboAlertOn", QAccessible::ComboBox, "items", list, {alertOn}});
    rows.push_back({"SettingsWindow", "chkNotify", QAccessible::CheckBox,
                    "Show a desktop notification with the alert", toggle});
    // Without a tray it can't be chosen, and takes no action.
    rows.push_back({"SettingsWindow", "chkCloseToTray", QAccessible::CheckBox,
                    "Keep running in the tray when the window is closed", none});
    // Why, in words beside it.
    rows.push_back({"SettingsWindow", "lblNoTray", QAccessible::StaticText,
                    "(not available: the desktop has no tray)", none});
    rows.push_back({"SettingsWindow", "chkStartAtLogin", QAccessible::CheckBox,
                    "Start at login, in the tray", toggle});
    // The same text names lblAddressForm and labels cboAddressForm.
    const QString addressForm = "Addresses of new searches:";
    rows.push_back(
        {"SettingsWindow", "lblAddressForm", QAccessible::StaticText, addressForm, none});
    rows.push_back({"SettingsWindow",
                    "cboAddressForm",
                    QAccessible::ComboBox,
                    "today's site",
                    list,
                    {addressForm}});
    return rows;
}

// A control without an action interface gives an empty list, so it matches the none rows.
QStringList actionsOf(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

} // namespace

class TestKeysAndNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the test reads and writes none of
        // the user's data.
        QStandardPaths::setTestModeEnabled(true);
        // The Settings window looks for the autostart entry here, not in the user's folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // Relations and actions are asked of the interfaces as a screen reader would.
        QAccessible::setActive(true);
    }
    void windowKeys_data();
    void windowKeys();
    void returnWithoutARowDoesNothing();
    void returnOnAButtonOpensNoPage();
    void noKeyActsWhileTheEditorIsOpen_data();
    void noKeyActsWhileTheEditorIsOpen();
    void listMenuShowsTheKeys();
    void controls_data();
    void controls();
    void everyControlIsInTheTable_data();
    void everyControlIsInTheTable();
    void linksArePressedLikeAClick_data();
    void linksArePressedLikeAClick();
    void helpOpensTheShippedPage_data();
    void helpOpensTheShippedPage();
    void helpWithoutAPageOpensNothing();
    void windowsHaveWindowRoles();

private:
    // Lives for the whole test case, because XDG_CONFIG_HOME points into it from initTestCase on.
    QTemporaryDir m_config;
};

void TestKeysAndNames::windowKeys_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("expected");

    // The kHelpPage text inside an effect; windowKeys swaps it for the fixture's real address.
    const QString help = "open:" + kHelpPage;
    const struct {
        const char* key;
        QStringList expected;
    } rows[] = {
        {"Insert", {"editor:"}},      {"Ctrl+N", {"editor:"}},
        {"F2", {"editor:b"}},         {"Delete", {"rows:a"}},
        {"F5", {"fetch:http://h/b"}}, {"Shift+F5", {"fetch:http://h/a", "fetch:http://h/b"}},
        {"Ctrl+Q", {"closed"}},       {"F1", {help}},
        {"Ctrl+Comma", {"settings"}}, {"Ctrl+V", {"editor:radio"}},
    };
    // Each key runs twice, once with the focus on the bAdd button and once on the list, and must
    // act the same either way. Rows are named like "F5, focus on bAdd".
    for (const char* focus : {"bAdd", "ListView1"}) {
        for (const auto& row : rows) {
            for (const Key& key : kWindowKeys) {
                // Keys are matched by name. Return, keypad Enter, Ctrl+M, Ctrl+Shift+M, Ctrl+P and
                // Ctrl+Z have no row here, so they are not checked in this test.
                if (qstrcmp(key.name, row.key) == 0)
                    QTest::addRow("%s, focus on %s", row.key, focus)
                        << QKeyCombination(key.modifiers, key.key) << focus << row.expected;
            }
        }
    }
    // On a row, as a double-click does; on a button the key is the button's.
    QTest::newRow("Return on a row")
        << QKeyCombination(Qt::Key_Return) << "ListView1" << QStringList{"open:http://h/b"};
    // Keypad Enter must act like Return on a selected row and open b's address.
    QTest::newRow("keypad Enter on a row") << QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)
                                           << "ListView1" << QStringList{"open:http://h/b"};
}

void TestKeysAndNames::windowKeys()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, focus);
    QFETCH(QStringList, expected);
    // A new Window per data row, so no row sees effects left by another.
    Window w;
    QVERIFY(w.active());
    QWidget* target = w.child<QWidget>(qPrintable(focus));
    target->setFocus();
    // Without this check a key could reach some other widget and the test would still pass or fail
    // for the wrong reason.
    QCOMPARE(QApplication::focusWidget(), target);

    // Made after the fixture is set up, so only editors opened by the key are counted.
    EditorWatch editors;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    // replaceInStrings changes every occurrence of the substring, turning "open:<help page>" into
    // "open:" followed by the file URL made in the fixture.
    expected.replaceInStrings(kHelpPage, w.helpPage);
    QCOMPARE(effects(w, editors, kRows), expected);
}

void TestKeysAndNames::returnWithoutARowDoesNothing()
{
    Window w;
    QVERIFY(w.active());
    // With no row selected, Return on the list must open nothing and open no editor.
    w.window->list()->selectionModel()->clear();
    w.window->list()->setFocus();
    EditorWatch editors;
    QTest::keyClick(w.window->list(), Qt::Key_Return);
    QCOMPARE(effects(w, editors, kRows), QStringList());
}

// Return opens a row only from the list: on a button the key is the button's.
void TestKeysAndNames::returnOnAButtonOpensNoPage()
{
    Window w;
    QVERIFY(w.active());
    QWidget* button = w.child<QWidget>("ButtonEx3");
    button->setFocus();
    // Closes any editor the button opens, so keyClick returns; only opened pages are checked.
    EditorWatch editors;
    QTest::keyClick(button, Qt::Key_Return);
    QVERIFY(w.services.opened.isEmpty());
}

// Every window key is tried, including those that windowKeys does not check.
void TestKeysAndNames::noKeyActsWhileTheEditorIsOpen_data()
{
    QTest::addColumn<QKeyCombination>("key");
    for (const Key& key : kWindowKeys)
        QTest::newRow(key.name) << QKeyCombination(key.modifiers, key.key);
}

// The editor is modal: the main window's keys wait until it has closed, whichever of its
// controls has the focus.
void TestKeysAndNames::noKeyActsWhileTheEditorIsOpen()
{
    QFETCH(QKeyCombination, key);
    Window w;
    QVERIFY(w.active());
    QStringList focusNames;
    // Made inside the timer, once the editor under test is known, and read after AddSearch
    // returns.
    std::unique_ptr<EditorWatch> others;
    // Runs from inside the editor's modal loop, which AddSearch enters below; AddSearch does not
    // return until the editor closes.
    QTimer::singleShot(0, [&] {
        auto* editor = activeModal<eBay>();
        if (!editor)
            QFAIL("the editor is not the modal window");
        QApplication::setActiveWindow(editor);
        // The editor is closed before failing so AddSearch returns and the test does not hang.
        if (!QTest::qWaitForWindowActive(editor)) {
            editor->close();
            QFAIL("the editor is not active");
        }
        others = std::make_unique<EditorWatch>(editor);
        // One of each kind of control: a line box, a list, a check box and a button.
        for (const char* name : {"Text1", "Combo3", "Check1", "Command1"}) {
            QWidget* control = editor->findChild<QWidget*>(name);
            control->setFocus();
            // Records which widget actually has the focus, proving each control was reached before
            // its key.
            focusNames << QApplication::focusWidget()->objectName();
            QTest::keyClick(control, key.key(), key.keyboardModifiers());
            // A key that closes the editor stops the loop; focusNames then comes up short and the
            // test fails.
            if (!editor->isVisible())
                break;
        }
        // Ends the modal loop without saving, so AddSearch adds no row.
        editor->close();
    });
    w.window->AddSearch();
    QCOMPARE(focusNames, (QStringList{"Text1", "Combo3", "Check1", "Command1"}));
    // Nothing may have happened: no editor, fetch or opened page, and rows still a and b.
    QCOMPARE(effects(w, *others, kRows), QStringList());
}

void TestKeysAndNames::listMenuShowsTheKeys()
{
    Window w;
    QVERIFY(w.active());
    QStringList items;
    // Fires while the menu opened by Shift+F10 is up, reads its items, then closes it. A popup
    // that is not a QMenu is closed before failing.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
            QFAIL("the list's menu is not open");
        }
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            // Each item reads "text=shortcut"; an item without a shortcut ends in "=", as History…
            // does.
            items << action->text() + "=" + action->shortcut().toString();
            QVERIFY(action->isShortcutVisibleInContextMenu());
        }
        // An open menu takes no shortcut: the key runs nothing, and only once the menu has
        // closed does the window's own key act again.
        QTest::keyClick(menu, Qt::Key_F5);
        menu->close();
    });
    w.window->list()->setFocus();
    // Shift+F10 is the keyboard's way to open the list's context menu.
    QTest::keyClick(w.window->list(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(items, (QStringList{"Execute=F5", "Open in Browser=Return", "Edit\u2026=F2",
                                 "Delete=Del", "Undo=Ctrl+Z", "Paste=Ctrl+V", "Pause=Ctrl+P",
                                 "Mark as seen=Ctrl+M", "Mark all as seen=Ctrl+Shift+M",
                                 "History\u2026=", "Settings\u2026=Ctrl+,"}));
    // No fetch happened, so the F5 pressed in the menu ran nothing.
    QCOMPARE(w.client.opened.size(), 0);
}

void TestKeysAndNames::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("labelledBy");
    // Rows are named by window and control, e.g. "eBay Text3". The role goes in as an int to fit
    // the column's type.
    for (const ControlRow& row : controlRows())
        QTest::addRow("%s %s", row.window, row.control)
            << row.window << row.control << int(row.role) << row.name << row.actions
            << row.labelledBy;
}

void TestKeysAndNames::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, labelledBy);

    // Both windows, built new for each row; for SettingsWindow, top() also opens settings.
    Windows w;
    // Only direct children of the top widget are looked up; a control nested deeper would not be
    // found.
    auto* widget = w.top(window)->findChild<QWidget*>(control, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->role(), QAccessible::Role(role));
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(actionsOf(iface), actions);
    // A list carries its labels as its name too, for the desktops that read that.
    if (role == QAccessible::ComboBox && !labelledBy.isEmpty())
        QCOMPARE(widget->accessibleName(), labelledBy.join(u' '));
    // Label relations give the labels a screen reader reads with the control; each is taken by its
    // accessible name.
    QStringList labels;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    // Both sides are sorted, so only which labels there are counts, not the order relations
    // returns them in.
    labels.sort();
    labelledBy.sort();
    QCOMPARE(labels, labelledBy);
    // The window name is checked too, since the editor also has a Label1.
    if (control == u"Label1" && window == u"frmMain")
        QCOMPARE(iface->text(QAccessible::Description), PromoTexts.at(9));
}

void TestKeysAndNames::everyControlIsInTheTable_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("frmMain") << "frmMain";
    QTest::newRow("eBay") << "eBay";
    QTest::newRow("SettingsWindow") << "SettingsWindow";
}

// The table above holds every control of both windows but the buttons, which have their own.
void TestKeysAndNames::everyControlIsInTheTable()
{
    QFETCH(QString, window);
    QStringList inTable;
    // The controls that the table lists for this window.
    for (const ControlRow& row : controlRows()) {
        if (window == QLatin1String(row.window))
            inTable << row.control;
    }
    Windows w;
    QStringList controls;
    // Buttons are left out, as are child windows; the editor and the settings window are children
    // of the main window but are windows themselves.
    for (QWidget* child : w.top(window)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<ButtonEx*>(child) && !child->isWindow())
            controls << child->objectName();
    }
    inTable.sort();
    controls.sort();
    // Both lists are sorted, so a control left out of the table, or one listed but absent, shows
    // as a difference.
    QCOMPARE(controls, inTable);
}

void TestKeysAndNames::linksArePressedLikeAClick_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("Help") << "Label3" << kHelpPage;
    QTest::newRow("promotional link") << "Label1" << kHomePageAddress;
}

void TestKeysAndNames::linksArePressedLikeAClick()
{
    QFETCH(QString, link);
    QFETCH(QString, address);
    Window w;
    QAccessibleInterface* iface =
        QAccessible::queryAccessibleInterface(w.child<QWidget>(qPrintable(link)));
    // The press action must act like a click and open exactly one page.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(w.services.opened.size(), 1);
    // The Help row's kHelpPage is compared as the fixture's real help page address.
    QCOMPARE(w.services.opened[0].address, address == kHelpPage ? w.helpPage : address);
    // The request names the main window as its owner.
    QCOMPARE(w.services.opened[0].window, w.window.get());
}

void TestKeysAndNames::helpOpensTheShippedPage_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("way");
    // Nine rows, every layout with every way, e.g. "both, F1".
    for (const char* layout : {"portable", "installed", "both"})
        for (const char* way : {"F1", "click", "press action"})
            QTest::addRow("%s, %s", layout, way) << layout << way;
}

// F1 and the Help link open the page shipped with the program: beside a portable copy, in the
// installed one's share/tavrin.
void TestKeysAndNames::helpOpensTheShippedPage()
{
    QFETCH(QString, layout);
    QFETCH(QString, way);
    QTemporaryDir prefix;
    const QString programDir = prefix.filePath("bin");
    QVERIFY(QDir().mkpath(programDir));
    // The installed layout's page always exists under share/tavrin.
    const QString installed = makeHelpPage(prefix.filePath("share/tavrin"));
    // With the installed layout nothing is placed beside the program, so only the share/tavrin
    // page exists.
    const QString portable = layout == u"installed" ? QString() : makeHelpPage(programDir);
    // The portable layout removes share, leaving only the page beside the program. With "both",
    // the page beside the program is expected.
    if (layout == u"portable")
        QVERIFY(QDir(prefix.filePath("share")).removeRecursively());
    Fixture f;
    // The program's folder is bin, the folder a portable copy's page sits in.
    f.services.identity.directory = programDir;
    f.services.dataDirectory = f.dir.path();
    frmMain& w = f.open();
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    auto* link = f.child<QWidget>("Label3");
    if (way == u"F1")
        QTest::keyClick(&w, Qt::Key_F1);
    else if (way == u"click")
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    else
        QAccessible::queryAccessibleInterface(link)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    QCOMPARE(f.services.opened.size(), 1);
    const QString address = f.services.opened[0].address;
    QCOMPARE(address, layout == u"installed" ? installed : portable);
    QVERIFY(address.startsWith(u"file:///"));
    QVERIFY(QFileInfo(QUrl(address).toLocalFile()).isFile());
    // The help page opens in a normal window; a double-clicked search opens with SW_HIDE.
    QCOMPARE(f.services.opened[0].showState, int(SW_SHOWNORMAL));
}

void TestKeysAndNames::helpWithoutAPageOpensNothing()
{
    Fixture f;
    frmMain& w = f.open();
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The warning must be logged, and is kept out of the test output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("help page is not installed"));
    QTest::keyClick(&w, Qt::Key_F1);
    // With no page in either place, F1 opens nothing.
    QVERIFY(f.services.opened.isEmpty());
    // The promotional link goes on opening its page.
    QTest::mouseClick(f.child<QWidget>("Label1"), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(f.services.opened.size(), 1);
    // The link's page opens even though no help page exists.
    QCOMPARE(f.services.opened[0].address, kHomePageAddress);
}

void TestKeysAndNames::windowsHaveWindowRoles()
{
    Window w;
    // The main window shows as a Window.
    QCOMPARE(QAccessible::queryAccessibleInterface(w.window.get())->role(), QAccessible::Window);
    w.window->ShowSettings();
    QAccessibleInterface* settings =
        QAccessible::queryAccessibleInterface(w.window->settingsWindow());
    // The settings window shows as a Dialog named by its title.
    QCOMPARE(settings->role(), QAccessible::Dialog);
    QCOMPARE(settings->text(QAccessible::Name), QStringLiteral("Tavrin Settings"));
    w.window->ShowHistory();
    auto* history = w.window->findChild<HistoryWindow*>();
    QVERIFY(history);
    QCOMPARE(QAccessible::queryAccessibleInterface(history)->role(), QAccessible::Window);
    // The history window is named after the selected search, b.
    QCOMPARE(QAccessible::queryAccessibleInterface(history)->text(QAccessible::Name),
             QStringLiteral("History of b"));
}

QTEST_MAIN(TestKeysAndNames)
#include "tst_keysandnames.moc"
