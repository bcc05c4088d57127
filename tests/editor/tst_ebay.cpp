/*
 * Drives the eBay window as a user would, through clicks, keys, the clipboard and the
 * accessibility interface, and checks what it shows and what it hands back. Each test builds a
 * fresh Editor; the window writes into its searchName and searchURL on Save, empties searchName on
 * Cancel, Escape or the close box, and leaves searchURL as it was. FakeDesktopServices gathers in
 * its messages list every message the window shows. Keyboard and focus tests first make the window
 * active through showActive. The read-back tests pair ParseURL with buildSearchAddress to check
 * that an address survives being read into the boxes and saved again.
 */
#include "controls/buttonex/buttonex.h"
#include "editor/addressbuilder.h"
#include "editor/ebay.h"
#include "tests/editor/criteriatostring.h"
#include "tests/support/fakedesktopservices.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <memory>

// Needed in this file too, so SearchCriteria can sit in its data columns.
Q_DECLARE_METATYPE(SearchCriteria)

namespace {

// One opening of the editor, as the main window makes it, with its hand-back texts.
struct Editor {
    // Members are built in declaration order and destroyed in reverse, so services and the two
    // strings exist before the window's constructor receives them and outlive the window, which is
    // destroyed first.
    FakeDesktopServices services;
    // Start values that no result of the window can produce, so a test can tell whether the window
    // wrote back or left them alone.
    QString searchName = QStringLiteral("left from before");
    QString searchURL = QStringLiteral("http://left.from/before");
    eBay window{services, searchName, searchURL, nullptr, AddressForm::Classic};

    // Looks a widget up by object name among all descendants; a wrong name or type gives null.
    template <typename T> T* child(const char* name)
    {
        return window.findChild<T*>(QLatin1String(name));
    }
    QLineEdit* box(const char* name) { return child<QLineEdit>(name); }
    QComboBox* list(const char* name) { return child<QComboBox>(name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(name); }
    // Clicks the middle of the named ButtonEx with the left button, as QTest does by default.
    void click(const char* button) { QTest::mouseClick(child<ButtonEx>(button), Qt::LeftButton); }

    // Focus and key tests need an active window; returns false if it does not become active within
    // QTest's default wait, and every caller checks this with QVERIFY.
    bool showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

// Gives "(none)" when nothing has focus, so a failed comparison still prints something readable.
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

} // namespace

class TestEbayWindow : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void opensWithDefaults();
    void layout_data();
    void layout();
    void looks();
    void focusOrder();
    void saveChecks_data();
    void saveChecks();
    void saveHandsBack();
    void cancelHandsBackNothing_data();
    void cancelHandsBackNothing();
    void escapeCancels_data();
    void escapeCancels();
    void escapeInAnOpenListOnlyClosesIt();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterInAnOpenListOnlyChooses_data();
    void enterInAnOpenListOnlyChooses();
    void keyboardPressesEachButton_data();
    void keyboardPressesEachButton();
    void assistivePressOfEachButton_data();
    void assistivePressOfEachButton();
    void categoryListShowsEveryTextWhole();
    void boxesRefuseLineBreaks();
    void categorySelectionWritesNumber();
    void readsBackWorkedExample();
    void roundTrip_data();
    void roundTrip();
    void readBackLosesWhatTheAddressLacks_data();
    void readBackLosesWhatTheAddressLacks();
    void emojiAfterAKeyIsSkippedWhole_data();
    void emojiAfterAKeyIsSkippedWhole();
};

// A new window holds default criteria, and Text6 shows 0, the number of the first category. Focus
// starts in the title box Text1 once the window is shown.
void TestEbayWindow::opensWithDefaults()
{
    Editor e;
    QCOMPARE(e.window.criteria(), SearchCriteria());
    QCOMPARE(e.list("Combo2")->currentText(), QStringLiteral("All Categories"));
    QCOMPARE(e.box("Text6")->text(), QStringLiteral("0"));
    QCOMPARE(e.list("Combo3")->currentText(), QStringLiteral("United States"));
    QCOMPARE(e.list("Combo5")->currentText(), QStringLiteral("Any currency"));
    QVERIFY(e.showActive());
    QCOMPARE(focusName(), QStringLiteral("Text1"));
}

// Each row is a widget's geometry in pixels, relative to the window; Line1 is one pixel high.
void TestEbayWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    // Twips over 15.
    QTest::newRow("Text5") << "Text5" << QRect(144, 16, 393, 19);
    QTest::newRow("Combo1") << "Combo1" << QRect(256, 80, 153, 21);
    QTest::newRow("Check1") << "Check1" << QRect(16, 104, 257, 17);
    QTest::newRow("Text6") << "Text6" << QRect(392, 168, 153, 19);
    QTest::newRow("CheckDis") << "CheckDis" << QRect(16, 304, 17, 17);
    QTest::newRow("txtZip") << "txtZip" << QRect(224, 304, 97, 19);
    QTest::newRow("Command1") << "Command1" << QRect(488, 344, 55, 31);
    QTest::newRow("ButtonEx1") << "ButtonEx1" << QRect(416, 344, 55, 31);
    QTest::newRow("Combo4") << "Combo4" << QRect(16, 352, 217, 21);
    QTest::newRow("Line1") << "Line1" << QRect(8, 56, 552, 1);
}

// findChild is used directly because the rows mix widget types; QVERIFY stops on a missing name
// before the comparison.
void TestEbayWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Editor e;
    QWidget* w = e.window.findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
}

// Equal minimum and maximum sizes fix the window at 567 by 386, the flag checks leave only the
// close button in the title bar, and the dialog is modal. Besides colours, alignment and fonts, it
// checks that the category list has 27 texts, three of them at known places, and that the three
// listing kinds come in order.
void TestEbayWindow::looks()
{
    Editor e;
    QCOMPARE(e.window.windowTitle(), QStringLiteral("Tavrin -- eBay Auction Watcher"));
    QCOMPARE(e.window.minimumSize(), QSize(567, 386));
    QCOMPARE(e.window.maximumSize(), QSize(567, 386));
    QVERIFY(!(e.window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(e.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(e.window.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(e.window.isModal());
    QCOMPARE(e.window.palette().color(QPalette::Window), QColor(0xAA, 0xAA, 0xCC));
    QCOMPARE(e.box("Text1")->palette().color(QPalette::Base), QColor(0xEE, 0xEE, 0xFF));
    QCOMPARE(e.list("Combo6")->palette().color(QPalette::Base), QColor(0xEE, 0xEE, 0xFF));
    QCOMPARE(e.box("txtDisMiles")->alignment(), Qt::AlignCenter);
    QCOMPARE(e.check("Check2")->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(e.child<QLabel>("Label2")->text(), QStringLiteral("Words in Title (required):"));
    QCOMPARE(e.child<QLabel>("Label2")->pos(), QPoint(16, 64));
    QCOMPARE(e.child<QLabel>("Label2")->font().pointSizeF(), 9.75);
    QCOMPARE(e.box("Text1")->font().pointSizeF(), 8.25);

    const QComboBox* categories = e.list("Combo2");
    QCOMPARE(categories->count(), 27);
    QCOMPARE(categories->itemText(1), QStringLiteral("eBay Motors"));
    QCOMPARE(categories->itemText(13), QStringLiteral("Jewelry, Gems & Watches"));
    QCOMPARE(categories->itemText(26), QStringLiteral("Partner"));
    QVERIFY(categories->itemText(25).endsWith(QStringLiteral(".example")));
    const QStringList kinds{"All items", "All items including picture preview",
                            "Gallery items only"};
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(e.list("Combo4")->itemText(i), kinds[i]);
}

// Starts at Text1, where focus lands on showing, and presses Tab 19 times; the last entry repeats
// Text1 to prove the order wraps. The buttons sit at positions 13 and 14, which
// keyboardPressesEachButton relies on.
void TestEbayWindow::focusOrder()
{
    Editor e;
    QVERIFY(e.showActive());
    const QStringList expected{"Text1",  "Text5",  "Combo1",   "Text2",       "Combo3",
                               "Text3",  "Text4",  "Combo4",   "Combo5",      "Combo6",
                               "Check1", "Text6",  "Combo2",   "Command1",    "ButtonEx1",
                               "Check2", "txtZip", "CheckDis", "txtDisMiles", "Text1"};
    QStringList visited{focusName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, expected);
}

// Every row turns the distance check on; focus names the box the window should move to along with
// its message. An empty title is reported only once both distance boxes pass.
void TestEbayWindow::saveChecks_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("miles");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no distance") << ""
                                 << ""
                                 << ""
                                 << "Please enter a distance in miles"
                                 << "txtDisMiles";
    QTest::newRow("word for distance") << ""
                                       << "abc"
                                       << ""
                                       << "Only numbers allowed for distance"
                                       << "txtDisMiles";
    QTest::newRow("no postal code") << "a"
                                    << "25"
                                    << ""
                                    << "Please enter a Zip or Postal code"
                                    << "txtZip";
    QTest::newRow("no title") << ""
                              << "25"
                              << "AB1"
                              << "'Words in Title' is a required field"
                              << "Text1";
}

void TestEbayWindow::saveChecks()
{
    QFETCH(QString, title);
    QFETCH(QString, miles);
    QFETCH(QString, zip);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Editor e;
    QVERIFY(e.showActive());
    e.check("CheckDis")->setChecked(true);
    e.box("txtDisMiles")->setText(miles);
    e.box("txtZip")->setText(zip);
    e.box("Text1")->setText(title);
    // Focus starts elsewhere, on Check2, so the focus comparison below proves the window moved it.
    e.check("Check2")->setFocus();
    e.click("Command1");

    // A failed Save shows exactly one message and keeps the window open, both hand-back strings
    // keep their start values, and the miles box keeps its text as entered.
    QCOMPARE(e.services.messages, QStringList{message});
    QCOMPARE(focusName(), focus);
    QVERIFY(e.window.isVisible());
    QCOMPARE(e.searchName, QStringLiteral("left from before"));
    QCOMPARE(e.searchURL, QStringLiteral("http://left.from/before"));
    QCOMPARE(e.box("txtDisMiles")->text(), miles);
}

// Typing with key clicks goes through the box's own input handling, not setText. With the name box
// empty, the title becomes the search name, and the URL equals what buildSearchAddress gives for
// the same criteria, so the window and the rules agree.
void TestEbayWindow::saveHandsBack()
{
    Editor e;
    QVERIFY(e.showActive());
    QTest::keyClicks(e.box("Text1"), QStringLiteral("ipod"));
    e.click("Command1");
    QVERIFY(e.services.messages.isEmpty());
    QCOMPARE(e.searchName, QStringLiteral("ipod"));
    QCOMPARE(e.searchURL, buildSearchAddress(SearchCriteria{.title = "ipod"}));
    QVERIFY(!e.window.isVisible());
    QCOMPARE(e.window.result(), int(QDialog::Accepted));
}

void TestEbayWindow::cancelHandsBackNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

// Both ways out empty searchName and leave searchURL at its old value; close() returning true
// shows the window let itself be closed.
void TestEbayWindow::cancelHandsBackNothing()
{
    QFETCH(bool, closeBox);
    Editor e;
    QVERIFY(e.showActive());
    e.box("Text1")->setText(QStringLiteral("ipod"));
    if (closeBox)
        QVERIFY(e.window.close());
    else
        e.click("ButtonEx1");
    QVERIFY(!e.window.isVisible());
    QVERIFY(e.searchName.isEmpty());
    QCOMPARE(e.searchURL, QStringLiteral("http://left.from/before"));
    QVERIFY(e.services.messages.isEmpty());
}

void TestEbayWindow::escapeCancels_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the title box") << "Text1";
    QTest::newRow("in the name box") << "Text5";
    QTest::newRow("on a closed list") << "Combo2";
    QTest::newRow("on a check box") << "Check2";
    QTest::newRow("on Save") << "Command1";
    QTest::newRow("on Cancel") << "ButtonEx1";
}

// Escape rejects the dialog whichever of these widgets has focus. Both boxes are filled first, so
// an accidental save would show in searchName.
void TestEbayWindow::escapeCancels()
{
    QFETCH(QString, focus);
    Editor e;
    QVERIFY(e.showActive());
    e.box("Text1")->setText(QStringLiteral("ipod"));
    e.box("Text5")->setText(QStringLiteral("Players"));
    auto* target = e.window.findChild<QWidget*>(focus);
    target->setFocus();
    QCOMPARE(focusName(), focus);
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!e.window.isVisible());
    QCOMPARE(e.window.result(), int(QDialog::Rejected));
    QVERIFY(e.searchName.isEmpty());
    QCOMPARE(e.searchURL, QStringLiteral("http://left.from/before"));
    QVERIFY(e.services.messages.isEmpty());
}

// The first Escape goes to the list's popup and closes only that; QTRY_VERIFY polls because the
// popup may still be open when keyClick returns.
void TestEbayWindow::escapeInAnOpenListOnlyClosesIt()
{
    Editor e;
    QVERIFY(e.showActive());
    QComboBox* categories = e.list("Combo2");
    categories->setFocus();
    categories->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(e.window.isVisible());
    QCOMPARE(e.searchName, QStringLiteral("left from before"));
    // The next Escape is the window's.
    QTest::keyClick(categories, Qt::Key_Escape);
    QVERIFY(!e.window.isVisible());
    QVERIFY(e.searchName.isEmpty());
}

// Enter and keypad Enter on Cancel cancel; with focus anywhere else in these rows, they save.
void TestEbayWindow::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saved");
    const int enter = Qt::Key_Return, keypad = Qt::Key_Enter;
    QTest::newRow("Enter on Cancel cancels") << "ButtonEx1" << enter << false;
    QTest::newRow("keypad Enter on Cancel cancels") << "ButtonEx1" << keypad << false;
    QTest::newRow("Enter on Save saves") << "Command1" << enter << true;
    QTest::newRow("Enter in the title box saves") << "Text1" << enter << true;
    QTest::newRow("keypad Enter in the name box saves") << "Text5" << keypad << true;
    QTest::newRow("Enter on a list saves") << "Combo2" << enter << true;
    QTest::newRow("Enter on a check box saves") << "Check2" << enter << true;
}

void TestEbayWindow::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, saved);
    Editor e;
    QVERIFY(e.showActive());
    e.box("Text1")->setText(QStringLiteral("ipod"));
    auto* target = e.window.findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(focusName(), focus);
    // Keypad Enter is sent with KeypadModifier, as a keypad key arrives from a real keyboard.
    QTest::keyClick(target, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    QVERIFY(!e.window.isVisible());
    QCOMPARE(e.window.result(), int(saved ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(e.searchName, saved ? QStringLiteral("ipod") : QString());
    QCOMPARE(e.searchURL, saved ? buildSearchAddress(SearchCriteria{.title = "ipod"})
                                : QStringLiteral("http://left.from/before"));
}

// chosen is the text expected after one Down from each list's starting item: Combo3 moves from
// United States to Germany, while the Combo5 row expects Any currency, the text it starts on.
void TestEbayWindow::enterInAnOpenListOnlyChooses_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("chosen");
    const int enter = Qt::Key_Return, keypad = Qt::Key_Enter;
    QTest::newRow("match mode, Enter") << "Combo1" << enter << "Any of these words";
    QTest::newRow("category, Enter") << "Combo2" << enter << "eBay Motors";
    QTest::newRow("country, keypad Enter") << "Combo3" << keypad << "Germany";
    QTest::newRow("currency, Enter") << "Combo5" << enter << "Any currency";
    QTest::newRow("sort, keypad Enter") << "Combo6" << keypad << "Newly listed items first";
    QTest::newRow("kind, Enter") << "Combo4" << enter << "All items including picture preview";
}

// With a list's popup open, Down then Enter chooses the item and closes the list; the window stays
// open with nothing handed back. Enter on the closed list then saves, as before.
void TestEbayWindow::enterInAnOpenListOnlyChooses()
{
    QFETCH(QString, list);
    QFETCH(int, key);
    QFETCH(QString, chosen);
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    Editor e;
    QVERIFY(e.showActive());
    e.box("Text1")->setText(QStringLiteral("ipod"));
    QComboBox* combo = e.list(qPrintable(list));
    combo->setFocus();
    combo->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget());
    QWidget* popup = QApplication::activePopupWidget();
    // Keys go to the popup's focused child when it has one, so they move the selection inside the
    // list instead of reaching the window.
    QWidget* view = popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key(key), mods);
    QTRY_VERIFY(!QApplication::activePopupWidget());

    QCOMPARE(combo->currentText(), chosen);
    QVERIFY(e.window.isVisible());
    QCOMPARE(e.searchName, QStringLiteral("left from before"));
    QCOMPARE(e.searchURL, QStringLiteral("http://left.from/before"));
    QCOMPARE(focusName(), list);

    // Focus is back on the closed list, so this Enter reaches the window and saves.
    QTest::keyClick(combo, Qt::Key(key), mods);
    QVERIFY(!e.window.isVisible());
    QCOMPARE(e.window.result(), int(QDialog::Accepted));
    QCOMPARE(e.searchName, QStringLiteral("ipod"));
}

// tabs counts Tab presses from Text1: 13 reach Command1 and 14 reach ButtonEx1, as in focusOrder.
// Each button is paired with Space, Enter and keypad Enter, which makes six rows.
void TestEbayWindow::keyboardPressesEachButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saved");
    struct Button {
        const char* name;
        int tabs; // from the title box
        bool saves;
    };
    const Button buttons[] = {{"Command1", 13, true}, {"ButtonEx1", 14, false}};
    const std::pair<const char*, int> keys[] = {
        {"Space", Qt::Key_Space}, {"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
    for (const Button& b : buttons)
        for (const auto& [keyName, key] : keys)
            QTest::addRow("%s, %s", b.name, keyName) << b.name << b.tabs << key << b.saves;
}

// Tab reaches each button at its place in the focus order; Space (on release) and Enter press it
// once: Click after the key events, and the window's command runs once.
void TestEbayWindow::keyboardPressesEachButton()
{
    QFETCH(QString, button);
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(bool, saved);
    Editor e;
    QVERIFY(e.showActive());
    e.box("Text1")->setText(QStringLiteral("ipod"));
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), button);
    auto* target = e.child<ButtonEx>(qPrintable(button));
    QStringList events;
    // Each lambda keeps its own copy of the label through the init-capture and appends it to the
    // shared events list.
    for (auto [signal, name] :
         {std::pair{&ButtonEx::KeyUp, "KeyUp"}, {&ButtonEx::KeyDown, "KeyDown"}})
        connect(target, signal, &e.window, [&events, name = name] { events << name; });
    connect(target, &ButtonEx::Click, &e.window, [&] { events << QStringLiteral("Click"); });
    // Counting accepted and rejected proves the command ran exactly once, not only that the window
    // closed.
    int accepted = 0, rejected = 0;
    connect(&e.window, &QDialog::accepted, &e.window, [&] { ++accepted; });
    connect(&e.window, &QDialog::rejected, &e.window, [&] { ++rejected; });

    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyPress(target, Qt::Key(key), mods);
    // Space acts on release: after the press alone, only KeyDown is recorded and the window is
    // still open.
    if (key == Qt::Key_Space) {
        QCOMPARE(events, QStringList{"KeyDown"});
        QVERIFY(e.window.isVisible());
    }
    QTest::keyRelease(target, Qt::Key(key), mods);
    QCOMPARE(events.count(QStringLiteral("Click")), 1);
    QCOMPARE(events.first(), QStringLiteral("KeyDown"));
    if (key == Qt::Key_Space)
        QCOMPARE(events, (QStringList{"KeyDown", "KeyUp", "Click"}));
    QVERIFY(!e.window.isVisible());
    QCOMPARE(accepted, saved ? 1 : 0);
    QCOMPARE(rejected, saved ? 0 : 1);
    QCOMPARE(e.searchName, saved ? QStringLiteral("ipod") : QString());
}

void TestEbayWindow::assistivePressOfEachButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Save") << "Command1"
                          << "Save" << true;
    QTest::newRow("Cancel") << "ButtonEx1"
                            << "Cancel" << false;
}

// Through the accessibility interface each button is a named push button whose press action
// runs its command.
void TestEbayWindow::assistivePressOfEachButton()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, saved);
    Editor e;
    QVERIFY(e.showActive());
    e.box("Text1")->setText(QStringLiteral("ipod"));
    QAccessibleInterface* a =
        QAccessible::queryAccessibleInterface(e.child<ButtonEx>(qPrintable(button)));
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Button);
    QCOMPARE(a->text(QAccessible::Name), name);
    QVERIFY(a->state().focusable);
    QCOMPARE(a->parent()->object(), &e.window);
    QVERIFY(a->actionInterface());
    // pressAction is the standard press of the accessibility action interface; the window may
    // close after doAction returns, so the check below polls.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!e.window.isVisible());
    QCOMPARE(e.window.result(), int(saved ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(e.searchName, saved ? QStringLiteral("ipod") : QString());
}

// For each item, the style's edit-field rectangle of the closed list, at its fixed 153-pixel
// width, must be at least as wide as the item's text in the list's font, so no category text is
// cut. currentText is set in the option so the style measures with that item shown.
void TestEbayWindow::categoryListShowsEveryTextWhole()
{
    Editor e;
    QVERIFY(e.showActive());
    QComboBox* categories = e.list("Combo2");
    QCOMPARE(categories->width(), 153);
    const QFontMetrics metrics(categories->font());
    for (int i = 0; i < categories->count(); ++i) {
        categories->setCurrentIndex(i);
        QStyleOptionComboBox option;
        option.initFrom(categories);
        option.currentText = categories->currentText();
        const QRect text = categories->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, categories);
        QVERIFY2(metrics.horizontalAdvance(categories->currentText()) <= text.width(),
                 qPrintable(QStringLiteral("%1: %2 pixels in %3")
                                .arg(categories->currentText())
                                .arg(metrics.horizontalAdvance(categories->currentText()))
                                .arg(text.width())));
    }
    // The list's own window font size: only the face is narrower.
    QCOMPARE(categories->font().pointSizeF(), 8.25);
}

// A paste that holds CR LF is refused whole rather than stripped, so the box keeps Coins. A plain
// paste is then inserted at the cursor, which sits at the end after typing.
void TestEbayWindow::boxesRefuseLineBreaks()
{
    Editor e;
    QVERIFY(e.showActive());
    QLineEdit* name = e.box("Text5");
    QTest::keyClicks(name, QStringLiteral("Coins"));
    QGuiApplication::clipboard()->setText(QStringLiteral("old\r\ngold"));
    name->paste();
    QCOMPARE(name->text(), QStringLiteral("Coins"));
    QGuiApplication::clipboard()->setText(QStringLiteral(" and notes"));
    name->paste();
    QCOMPARE(name->text(), QStringLiteral("Coins and notes"));
}

// Choosing an item, from code or with End on the keyboard, writes its number into Text6. Typing a
// number does not move the list, and a later choice overwrites the typed number.
void TestEbayWindow::categorySelectionWritesNumber()
{
    Editor e;
    QVERIFY(e.showActive());
    QComboBox* list = e.list("Combo2");
    QLineEdit* number = e.box("Text6");

    list->setCurrentIndex(list->findText(QStringLiteral("eBay Motors")));
    QCOMPARE(number->text(), QStringLiteral("6000"));

    // Chosen by the user through the keyboard.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentText(), QStringLiteral("Partner"));
    QCOMPARE(number->text(), QStringLiteral("10159"));

    list->setCurrentIndex(list->findText(QStringLiteral("Coins")));
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("555"));
    QCOMPARE(list->currentText(), QStringLiteral("Coins"));
    QCOMPARE(number->text(), QStringLiteral("555"));
    // criteria() takes the typed 555 while the list still shows Coins, whose own number would be
    // 11116.
    QVERIFY(e.window.criteria().categoryNumber == QStringLiteral("555"));

    list->setCurrentIndex(list->findText(QStringLiteral("Stamps")));
    QCOMPARE(number->text(), QStringLiteral("260"));
}

// ParseURL fills the boxes from the same address that workedExamples builds. currency is left at
// its default, which is also what reading an any-words address gives, so criteria() matches lego
// with only the name added.
void TestEbayWindow::readsBackWorkedExample()
{
    Editor e;
    const SearchCriteria lego{.title = "lego technic",
                              .matchMode = 1,
                              .searchDescriptions = false,
                              .excludedWords = "duplo",
                              .category = 22,
                              .categoryNumber = "220",
                              .country = 3,
                              .sortOrder = 2,
                              .lowestPrice = "10",
                              .highestPrice = "50",
                              .listingKind = 2,
                              .soundAlert = true};
    e.window.ParseURL(QStringLiteral("Lego"), buildSearchAddress(lego));
    QCOMPARE(e.box("Text5")->text(), QStringLiteral("Lego"));
    QCOMPARE(e.box("Text1")->text(), QStringLiteral("lego technic"));
    QCOMPARE(e.list("Combo1")->currentText(), QStringLiteral("Any of these words"));
    QCOMPARE(e.list("Combo2")->currentText(), QStringLiteral("Toys & Hobbies"));
    QCOMPARE(e.list("Combo3")->currentText(), QStringLiteral("Germany"));
    QCOMPARE(e.list("Combo4")->currentText(), QStringLiteral("Gallery items only"));
    QCOMPARE(e.list("Combo6")->currentText(), QStringLiteral("Lowest prices first"));
    QVERIFY(e.check("Check2")->isChecked());
    QVERIFY(!e.check("Check1")->isChecked());
    SearchCriteria named = lego;
    named.name = QStringLiteral("Lego");
    QCOMPARE(e.window.criteria(), named);
}

// 4 countries times 5 kinds of title and description search, times alert on or off and distance on
// or off, give 80 rows. Each site then adds 27 categories, 3 currencies, 3 listing kinds, 3 match
// modes, 4 sorts and one typed number, 41 rows, done twice. Three rows of long text and of
// characters with two UTF-16 units end it, 165 rows in all.
void TestEbayWindow::roundTrip_data()
{
    QTest::addColumn<SearchCriteria>("criteria");

    struct Kind {
        const char* name;
        bool descriptions;
        int matchMode;
    };
    const Kind kinds[] = {{"description", true, 0},
                          {"description any", true, 1},
                          {"any words", false, 1},
                          {"title", false, 0},
                          {"title phrase", false, 2}};
    const char* countries[] = {"any country", "UK", "US", "Germany"};
    for (int country = 0; country < 4; ++country) {
        for (const Kind& kind : kinds) {
            for (bool alert : {false, true}) {
                for (bool distance : {false, true}) {
                    SearchCriteria c{.title = "red shoes",
                                     .matchMode = kind.matchMode,
                                     .searchDescriptions = kind.descriptions,
                                     .excludedWords = "blue",
                                     .country = country,
                                     .lowestPrice = "10",
                                     .highestPrice = "50",
                                     .soundAlert = alert,
                                     .byDistance = distance,
                                     .distance = "25",
                                     .postalCode = "AB1 2CD"};
                    QTest::addRow("%s, %s%s%s", countries[country], kind.name,
                                  alert ? ", alert" : "", distance ? ", near" : "")
                        << c;
                }
            }
        }
    }
    for (bool german : {false, true}) {
        const char* site = german ? "German" : "default";
        const SearchCriteria base{.title = "lamp", .country = german ? kCountryGermany : 0};
        for (int i = 0; i < 27; ++i) {
            SearchCriteria c = base;
            c.category = i;
            // Cleared so the list index alone decides the number, as in listCodes.
            c.categoryNumber.clear();
            QTest::addRow("%s, category %d", site, i) << c;
        }
        for (int i = 0; i < 3; ++i) {
            SearchCriteria c = base;
            c.currency = i;
            QTest::addRow("%s, currency %d", site, i) << c;
            c = base;
            c.listingKind = i;
            QTest::addRow("%s, listing kind %d", site, i) << c;
            c = base;
            c.matchMode = i;
            QTest::addRow("%s, match mode %d", site, i) << c;
        }
        for (int i = 0; i < 4; ++i) {
            SearchCriteria c = base;
            c.sortOrder = i;
            QTest::addRow("%s, sort %d", site, i) << c;
        }
        SearchCriteria typed = base;
        typed.categoryNumber = "555";
        QTest::addRow("%s, unknown category number", site) << typed;
    }

    // Longer than a line box takes unless told otherwise (32,767 characters): back whole.
    QString words;
    // The loop can overshoot by up to one word. Truncation makes the text exactly 40,000 units,
    // and the last unit is set to x so the text does not end in a blank.
    for (int i = 0; words.size() < 40000; ++i)
        words += QStringLiteral("lamp%1 ").arg(i);
    words.truncate(40000);
    words.back() = u'x';
    QTest::newRow("40,000 characters: name and title")
        << SearchCriteria{.name = words, .title = words};
    QTest::newRow("40,000 characters: excluded words and postal code")
        << SearchCriteria{.title = "lamp",
                          .excludedWords = words,
                          .byDistance = true,
                          .distance = "25",
                          .postalCode = words};
    QTest::newRow("characters outside the Basic Multilingual Plane")
        << SearchCriteria{.name = "\U0001F600 lamps",
                          .title = "\U0001F600 lamp \U0001F986",
                          .excludedWords = "\U0001F986"};
}

// Each address is read into a fresh window and saved unchanged. Save must raise no message and
// hand back exactly the same address. When criteria has no name, Lamps is given, so the name box,
// which wins over the title, sets the expected search name.
void TestEbayWindow::roundTrip()
{
    QFETCH(SearchCriteria, criteria);
    const QString address = buildSearchAddress(criteria);
    const QString name = criteria.name.isEmpty() ? QStringLiteral("Lamps") : criteria.name;
    Editor e;
    e.window.ParseURL(name, address);
    // Save rebuilds the address from the window's state, so any field the reading lost or changed
    // shows up as a different address.
    e.click("Command1");
    QVERIFY(e.services.messages.isEmpty());
    QCOMPARE(e.searchName, name);
    QCOMPARE(e.searchURL, address);
}

// Each row pairs saved criteria with what reading their address gives. The any-words template
// carries no currency or distance keys, so currency comes back as 2 and the distance settings as
// off and empty. & ends every value, + ends the title, and commas come back as blanks.
void TestEbayWindow::readBackLosesWhatTheAddressLacks_data()
{
    QTest::addColumn<SearchCriteria>("saved");
    QTest::addColumn<SearchCriteria>("readBack");

    const SearchCriteria anyWords{.name = "n",
                                  .title = "red shoes",
                                  .matchMode = 1,
                                  .searchDescriptions = false,
                                  .currency = 0,
                                  .byDistance = true,
                                  .distance = "25",
                                  .postalCode = "Z1"};
    SearchCriteria anyWordsBack = anyWords;
    anyWordsBack.currency = 2;
    anyWordsBack.byDistance = false;
    anyWordsBack.distance.clear();
    anyWordsBack.postalCode.clear();
    QTest::newRow("any words: currency and distance") << anyWords << anyWordsBack;

    const SearchCriteria ampersand{
        .name = "n", .title = "bread&butter", .excludedWords = "x&y", .lowestPrice = "1&2"};
    SearchCriteria ampersandBack = ampersand;
    ampersandBack.title = "bread";
    ampersandBack.excludedWords = "x";
    ampersandBack.lowestPrice = "1";
    QTest::newRow("& ends a value") << ampersand << ampersandBack;

    const SearchCriteria plus{.name = "n", .title = "c++ book"};
    SearchCriteria plusBack = plus;
    plusBack.title = "c";
    QTest::newRow("+ cuts the title") << plus << plusBack;

    const SearchCriteria comma{.name = "n", .title = "a,b"};
    SearchCriteria commaBack = comma;
    commaBack.title = "a b";
    QTest::newRow(", becomes a blank") << comma << commaBack;
}

void TestEbayWindow::readBackLosesWhatTheAddressLacks()
{
    QFETCH(SearchCriteria, saved);
    QFETCH(SearchCriteria, readBack);
    Editor e;
    e.window.ParseURL(saved.name, buildSearchAddress(saved));
    QCOMPARE(e.window.criteria(), readBack);
}

// Each key's value lands in the named box; the rows cover the title, the excluded words, a price,
// and a postal code whose value holds a blank.
void TestEbayWindow::emojiAfterAKeyIsSkippedWhole_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::newRow("query") << "&query"
                           << "Text1"
                           << "red shoes";
    QTest::newRow("exclude") << "&exclude"
                             << "Text2"
                             << "blue";
    QTest::newRow("minPrice") << "&minPrice"
                              << "Text3"
                              << "10";
    QTest::newRow("fpos") << "&fpos"
                          << "txtZip"
                          << "AB1 2CD";
}

// A character of two UTF-16 units in the place of "=" goes whole: no half of it reaches the box
// or, through Save, the address.
void TestEbayWindow::emojiAfterAKeyIsSkippedWhole()
{
    QFETCH(QString, key);
    QFETCH(QString, box);
    QFETCH(QString, value);
    const SearchCriteria c{.title = "red shoes",
                           .excludedWords = "blue",
                           .lowestPrice = "10",
                           .byDistance = true,
                           .distance = "25",
                           .postalCode = "AB1 2CD"};
    const QString address = buildSearchAddress(c);
    QString edited = address;
    // Makes sure the key really is followed by = in the built address, so the replacement below
    // does change it.
    QVERIFY(edited.contains(key + "="));
    // The emoji takes the place of =, and the reader skips it as one whole character, so the box
    // must get the same value as from the unedited address.
    edited.replace(key + "=", key + QStringLiteral("\U0001F600"));

    Editor e;
    e.window.ParseURL(QStringLiteral("Shoes"), edited);
    QCOMPARE(e.box(qPrintable(box))->text(), value);
    e.click("Command1");
    QVERIFY(e.services.messages.isEmpty());
    // A lone surrogate anywhere in the saved address fails this check before the full comparison.
    QVERIFY(QStringView(e.searchURL).isValidUtf16());
    QCOMPARE(e.searchURL, address);
}

QTEST_MAIN(TestEbayWindow)

#include "tst_ebay.moc"
