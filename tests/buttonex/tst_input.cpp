#include "tests/buttonex/buttonextest.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace ButtonExTest;

namespace {

using Names = QStringList;

// A window with one button at (20, 20), 80 x 24, and room around it.
struct Window {
    QWidget window;
    ButtonEx* button;
    QLineEdit* edit;
    Window()
    {
        window.resize(200, 100);
        button = new ButtonEx(&window);
        button->move(20, 20);
        button->setCaption(QStringLiteral("&Save"));
        edit = new QLineEdit(&window);
        edit->setGeometry(20, 60, 100, 20);
        window.show();
        QCursor::setPos(window.mapToGlobal(QPoint(150, 90)));
    }
    bool ready() { return QTest::qWaitForWindowExposed(&window); }
    // Moves with no button held go through the cursor, as the desktop would send them.
    void hover(QPoint onButton) { QTest::mouseMove(button, onButton); }
    void hoverOff() { QTest::mouseMove(&window, QPoint(150, 90)); }
};

} // namespace

class InputTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void typicalSequence();
    void rightButton();
    void pressDraggedOffAndBack();
    void insideTheBox_data();
    void insideTheBox();
    void latchingButton();
    void keysAndAccessKey();
    void keyboardPress_data();
    void keyboardPress();
    void keyPressCodePage_data();
    void keyPressCodePage();
    void keyPressForKeys_data();
    void keyPressForKeys();
    void leaveSeenByLookingAtThePointer_data();
    void accessible_data();
    void accessible();
    void leaveSeenByLookingAtThePointer();
    void keyCodes_data();
    void keyCodes();
    void resizeWhileOver();
    void dragOver();
};

// The table of typical inputs, step by step: the over look comes with the second move.
void InputTest::typicalSequence()
{
    Window w;
    QVERIFY(w.ready());
    ButtonEx* b = w.button;
    EventLog log(b);
    QSignalSpy moves(b, &ButtonEx::MouseMove);
    QCOMPARE(b->CurrentState(), 1);

    w.hover(QPoint(10, 5));
    QCOMPARE(log.take(), (Names{"MouseEnter", "MouseMove"}));
    QCOMPARE(b->CurrentState(), 1);
    QVERIFY(b->isPolling());
    QCOMPARE(moves.last().at(2).toFloat(), 150.f); // twips
    QCOMPARE(moves.last().at(3).toFloat(), 75.f);

    w.hover(QPoint(11, 5));
    QCOMPARE(log.take(), (Names{"MouseMove"}));
    QCOMPARE(b->CurrentState(), 2);

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(11, 5));
    QCOMPARE(log.take(), (Names{"MouseDown"}));
    QCOMPARE(b->CurrentState(), 0);
    QCOMPARE(b->Value(), 0);

    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(11, 5));
    QCOMPARE(log.take(), (Names{"MouseUp", "Click"}));
    QCOMPARE(b->CurrentState(), 1);
    QVERIFY(!b->isPolling());
    QCOMPARE(b->Value(), 0); // a push button keeps the press's value

    w.hover(QPoint(12, 5));
    QCOMPARE(log.take(), (Names{"MouseMove"}));
    QCOMPARE(b->CurrentState(), 1);
    w.hover(QPoint(13, 5));
    QCOMPARE(log.take(), (Names{"MouseMove"}));
    QCOMPARE(b->CurrentState(), 2);

    // Resting on the button composes nothing and tracks without a timer.
    const int compositions = b->compositionCount();
    QCoreApplication::processEvents();
    QCOMPARE(b->compositionCount(), compositions);

    w.hoverOff();
    QCOMPARE(log.take(), (Names{"MouseExit"}));
    QCOMPARE(b->CurrentState(), 1);
    QVERIFY(!b->isPolling());

    // Coming back: MouseEnter again, once.
    w.hover(QPoint(30, 10));
    w.hover(QPoint(31, 10));
    QCOMPARE(log.take(), (Names{"MouseEnter", "MouseMove", "MouseMove"}));
}

// Right-button presses and releases raise their events but change neither look nor Value.
void InputTest::rightButton()
{
    Window w;
    QVERIFY(w.ready());
    ButtonEx* b = w.button;
    w.hover(QPoint(10, 5));
    w.hover(QPoint(11, 5));
    EventLog log(b);
    QSignalSpy downs(b, &ButtonEx::MouseDown);
    const int compositions = b->compositionCount();

    QTest::mousePress(b, Qt::RightButton, {}, QPoint(11, 5));
    QTest::mouseMove(b, QPoint(12, 6));
    QTest::mouseRelease(b, Qt::RightButton, {}, QPoint(12, 6));
    QCOMPARE(log.take(), (Names{"MouseDown", "MouseMove", "MouseUp"}));
    QCOMPARE(downs.first().at(0).value<short>(), short(2));
    QCOMPARE(b->CurrentState(), 2);
    QCOMPARE(b->Value(), 1);
    QCOMPARE(b->compositionCount(), compositions);
}

// Dragged off, the button pops up and stays up; back on, the second move presses it again.
// A move at x equal to the width still counts as inside.
void InputTest::pressDraggedOffAndBack()
{
    Window w;
    QVERIFY(w.ready());
    ButtonEx* b = w.button;
    w.hover(QPoint(10, 5));
    w.hover(QPoint(11, 5));
    EventLog log(b);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(11, 5));
    QCOMPARE(b->CurrentState(), 0);

    QTest::mouseMove(b, QPoint(95, 5)); // off the right side, button held
    QCOMPARE(log.take(), (Names{"MouseDown", "MouseExit"}));
    QCOMPARE(b->CurrentState(), 1);
    QTest::mouseMove(b, QPoint(97, 6));
    QCOMPARE(log.take(), Names());
    QCOMPARE(b->CurrentState(), 1);

    QSignalSpy moves(b, &ButtonEx::MouseMove);
    QTest::mouseMove(b, QPoint(80, 6)); // x == width: inside
    QCOMPARE(log.take(), (Names{"MouseEnter", "MouseMove"}));
    QCOMPARE(moves.last().at(2).toFloat(), 1200.f);
    QCOMPARE(b->CurrentState(), 1);
    QTest::mouseMove(b, QPoint(70, 6));
    QCOMPARE(log.take(), (Names{"MouseMove"}));
    QCOMPARE(b->CurrentState(), 0);

    // Off again and released outside: up, MouseUp, no Click.
    QTest::mouseMove(b, QPoint(120, 6));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(120, 6));
    QCOMPARE(log.take(), (Names{"MouseExit", "MouseUp"}));
    QCOMPARE(b->CurrentState(), 1);
}

void InputTest::insideTheBox_data()
{
    QTest::addColumn<bool>("cutOut");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("inside");
    QTest::newRow("x equal to the width") << false << QPoint(80, 6) << true;
    QTest::newRow("y equal to the height") << false << QPoint(10, 24) << true;
    QTest::newRow("the corner past both") << false << QPoint(80, 24) << true;
    QTest::newRow("a skin's cut-out") << true << QPoint(2, 2) << true;
    QTest::newRow("one past the width") << false << QPoint(81, 6) << false;
    QTest::newRow("one past the height") << false << QPoint(10, 25) << false;
    QTest::newRow("left of the box") << false << QPoint(-1, 6) << false;
}

// With no button held, the box (0, 0) - (width, height), both ends included, is inside, also
// where a skin cuts the window's shape: no MouseExit and the over look stays until the pointer
// leaves the box. Nothing ticks meanwhile.
void InputTest::insideTheBox()
{
    QFETCH(bool, cutOut);
    QFETCH(QPoint, at);
    QFETCH(bool, inside);

    Window w;
    ButtonEx* b = w.button;
    if (cutOut) {
        // An 80 x 24 skin whose top-left corner has the key colour.
        QImage skin(80, 24, QImage::Format_RGB32);
        skin.fill(qRgb(0xAA, 0xAA, 0xCC));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                skin.setPixel(x, y, qRgb(0xC0, 0xC0, 0xFF));
        const PictureRef picture = PictureRef::fromImage(skin);
        b->setTransparentColor(16761024);
        b->setSkinUp(picture);
        b->setSkinOver(picture);
        b->setAppearance(2);
        QCOMPARE(b->size(), QSize(80, 24));
    }
    QVERIFY(w.ready());
    w.hover(QPoint(10, 5));
    w.hover(QPoint(11, 5));
    QCOMPARE(b->CurrentState(), 2);
    if (cutOut)
        QVERIFY(!b->mask().isEmpty() && !b->mask().contains(at));
    EventLog log(b);

    w.hover(at);
    if (!inside) {
        QCOMPARE(log.take(), (Names{"MouseExit"}));
        QCOMPARE(b->CurrentState(), 1);
        QVERIFY(!b->isPolling());
        QVERIFY(!b->isWatchingWindow());
        return;
    }
    QCOMPARE(log.take(), Names());
    QCOMPARE(b->CurrentState(), 2);
    QVERIFY(b->isPolling());
    QVERIFY(b->isWatchingWindow());
    const int compositions = b->compositionCount();
    QCoreApplication::processEvents();
    QCOMPARE(b->compositionCount(), compositions);

    // Back onto the button: a move, no second MouseEnter, and the window is no longer watched.
    w.hover(QPoint(40, 12));
    QCOMPARE(log.take(), (Names{"MouseMove"}));
    QVERIFY(!b->isWatchingWindow());

    // Out of the box at last: MouseExit, the look at rest, nothing watched.
    w.hover(at);
    QCOMPARE(log.take(), Names());
    w.hoverOff();
    QCOMPARE(log.take(), (Names{"MouseExit"}));
    QCOMPARE(b->CurrentState(), 1);
    QVERIFY(!b->isPolling());
    QVERIFY(!b->isWatchingWindow());
    w.hover(QPoint(40, 12));
    QCOMPARE(log.take(), (Names{"MouseEnter", "MouseMove"}));
}

void InputTest::latchingButton()
{
    Window w;
    QVERIFY(w.ready());
    ButtonEx* b = w.button;
    b->setStyle(1);
    w.hover(QPoint(10, 5));
    w.hover(QPoint(11, 5));
    QCOMPARE(b->CurrentState(), 2);

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(11, 5));
    QCOMPARE(b->Value(), 0);
    QCOMPARE(b->CurrentState(), 0); // stays down through the release
    w.hover(QPoint(12, 5));
    QCOMPARE(b->CurrentState(), 0);
    w.hoverOff();
    QCOMPARE(b->CurrentState(), 0); // and through the exit
    const QImage latched = b->image();
    b->setCaptionOffsetX(2); // a request in state 0 after MouseExit changes nothing
    QCOMPARE(b->image(), latched);

    w.hover(QPoint(10, 5));
    w.hover(QPoint(11, 5));
    QCOMPARE(b->CurrentState(), 0);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(11, 5));
    QCOMPARE(b->Value(), 1);
    QCOMPARE(b->CurrentState(), 1); // up at once
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(11, 5));
    QCOMPARE(b->CurrentState(), 1);
}

// Keys raise their events without a change of look; the access key and the window's default
// and cancel keys raise Click without any mouse event.
void InputTest::keysAndAccessKey()
{
    Window w;
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    ButtonEx* b = w.button;
    b->setFocus();
    EventLog log(b);
    QSignalSpy downs(b, &ButtonEx::KeyDown);
    QSignalSpy presses(b, &ButtonEx::KeyPress);
    const int state = b->CurrentState();

    QTest::keyClick(b, Qt::Key_A);
    QCOMPARE(log.take(), (Names{"KeyDown", "KeyPress", "KeyUp"}));
    QCOMPARE(downs.first().at(0).value<short>(), short(65));
    QCOMPARE(presses.first().at(0).value<short>(), short('a'));
    QCOMPARE(b->CurrentState(), state);

    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(log.take(), (Names{"Click"}));

    QTest::keyClick(w.edit, Qt::Key_Return);
    QCOMPARE(log.take(), Names());
    b->setDefault(true);
    QTest::keyClick(w.edit, Qt::Key_Return);
    QCOMPARE(log.take(), (Names{"Click"}));
    b->setCancel(true);
    QTest::keyClick(w.edit, Qt::Key_Escape);
    QCOMPARE(log.take(), (Names{"Click"}));
}

void InputTest::keyboardPress_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<Names>("onPress");
    QTest::addColumn<Names>("onRelease");
    const Names down{"KeyDown", "KeyPress"};
    QTest::newRow("Space: on release")
        << int(Qt::Key_Space) << 0 << down << Names{"KeyUp", "Click"};
    QTest::newRow("Enter: on press")
        << int(Qt::Key_Return) << 0 << Names{"KeyDown", "KeyPress", "Click"} << Names{"KeyUp"};
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << Names{"KeyDown", "KeyPress", "Click"} << Names{"KeyUp"};
    // The modifier key comes first, with its own KeyDown and KeyUp.
    QTest::newRow("Shift+Space is only a key")
        << int(Qt::Key_Space) << int(Qt::ShiftModifier) << Names{"KeyDown", "KeyDown", "KeyPress"}
        << Names{"KeyUp", "KeyUp"};
    QTest::newRow("Ctrl+Enter is only a key")
        << int(Qt::Key_Return) << int(Qt::ControlModifier)
        << Names{"KeyDown", "KeyDown", "KeyPress"} << Names{"KeyUp", "KeyUp"};
}

// A focused button is pressed by Space and Enter: Click after the key events, no change of look,
// and only the focused button, even when another one is the window's default.
void InputTest::keyboardPress()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(Names, onPress);
    QFETCH(Names, onRelease);
    Window w;
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    auto* other = new ButtonEx(&w.window);
    other->move(110, 20);
    other->show();
    other->setDefault(true);
    QSignalSpy otherClicks(other, &ButtonEx::Click);
    ButtonEx* b = w.button;
    b->setFocus();
    EventLog log(b);
    const int state = b->CurrentState();
    const QImage look = b->image();

    QTest::keyPress(b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(log.take(), onPress);
    QTest::keyRelease(b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(log.take(), onRelease);
    QCOMPARE(b->CurrentState(), state);
    QCOMPARE(b->image(), look);
    QCOMPARE(otherClicks.size(), 0);

    // Space let go after the focus moved on presses nothing.
    QTest::keyPress(b, Qt::Key_Space);
    w.edit->setFocus();
    QTest::keyRelease(b, Qt::Key_Space);
    QCOMPARE(log.take().count(QStringLiteral("Click")), 0);
}

void InputTest::keyPressCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keyAscii"); // -1: no KeyPress
    QTest::newRow("a") << "a" << int('a');
    QTest::newRow("euro sign") << QString(QChar(0x20AC)) << 0x80;
    QTest::newRow("OE ligature") << QString(QChar(0x0152)) << 0x8C;
    QTest::newRow("z with caron") << QString(QChar(0x017E)) << 0x9E;
    QTest::newRow("right quote") << QString(QChar(0x2019)) << 0x92;
    QTest::newRow("e acute") << QString(QChar(0x00E9)) << 0xE9;
    QTest::newRow("y diaeresis") << QString(QChar(0x00FF)) << 0xFF;
    QTest::newRow("A macron, not in the code page") << QString(QChar(0x0100)) << -1;
    QTest::newRow("Cyrillic ef") << QString(QChar(0x0444)) << -1;
    QTest::newRow("outside the first plane") << QString::fromUcs4(U"\U0001F600") << -1;
    QTest::newRow("no text") << QString() << -1;
}

// KeyPress carries the character's Windows-1252 byte, for every character that code page holds.
void InputTest::keyPressCodePage()
{
    QFETCH(QString, text);
    QFETCH(int, keyAscii);
    ButtonEx b;
    QSignalSpy presses(&b, &ButtonEx::KeyPress);
    QSignalSpy downs(&b, &ButtonEx::KeyDown);
    QTest::sendKeyEvent(QTest::Press, &b, Qt::Key_unknown, text, Qt::NoModifier);
    QCOMPARE(downs.size(), 1);
    if (keyAscii < 0) {
        QCOMPARE(presses.size(), 0);
        return;
    }
    QCOMPARE(presses.size(), 1);
    QCOMPARE(int(presses.first().at(0).value<short>()), keyAscii);
}

void InputTest::keyPressForKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // as the desktop sends it
    QTest::addColumn<int>("keyAscii"); // -1: no KeyPress
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("Delete: none") << int(Qt::Key_Delete) << 0 << "\x7f" << -1;
    QTest::newRow("Shift+Delete: none") << int(Qt::Key_Delete) << shift << "\x7f" << -1;
    QTest::newRow("keypad Delete: none") << int(Qt::Key_Delete) << keypad << "\x7f" << -1;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "\b" << 8;
    QTest::newRow("Ctrl+Backspace: DEL") << int(Qt::Key_Backspace) << ctrl << "\b" << 127;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "\r" << 13;
    QTest::newRow("Ctrl+Enter: line feed") << int(Qt::Key_Return) << ctrl << "\r" << 10;
    QTest::newRow("Ctrl+keypad Enter: line feed")
        << int(Qt::Key_Enter) << (ctrl | keypad) << "\r" << 10;
    QTest::newRow("Ctrl+Space: blank") << int(Qt::Key_Space) << ctrl << QString(QChar(0)) << 32;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "\x1b" << 27;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << "\t" << 9;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "\x01" << 1;
    QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << "\x1b" << 27;
    QTest::newRow("Shift+A") << int(Qt::Key_A) << shift << "A" << int('A');
    QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << "5" << int('5');
    QTest::newRow("Insert: none") << int(Qt::Key_Insert) << 0 << "" << -1;
    QTest::newRow("F1: none") << int(Qt::Key_F1) << 0 << "" << -1;
}

// Every key raises the KeyPress the host raises for it, with the host's character: the
// desktop's text but where the host's keyboard types another one, or none.
void InputTest::keyPressForKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, keyAscii);
    ButtonEx b;
    QSignalSpy presses(&b, &ButtonEx::KeyPress);
    QSignalSpy downs(&b, &ButtonEx::KeyDown);
    // One event, as the desktop sends it: the modifiers' own keys went before.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&b, &press);
    QCOMPARE(downs.size(), 1);
    if (keyAscii < 0) {
        QCOMPARE(presses.size(), 0);
        return;
    }
    QCOMPARE(presses.size(), 1);
    QCOMPARE(int(presses.first().at(0).value<short>()), keyAscii);
}

void InputTest::leaveSeenByLookingAtThePointer_data()
{
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("pointerLeaves");
    QTest::newRow("modal window, pointer stays on the button") << true << false;
    QTest::newRow("modal window, pointer moves away") << true << true;
    QTest::newRow("past the window's edge") << false << true;
}

// When the window's moves stop before the pointer has left the box (a modal window takes the
// input, or the pointer leaves past the window's edge), a look at the pointer every tenth of a
// second ends the over look: at once when it is outside, never while it stays on the button.
void InputTest::leaveSeenByLookingAtThePointer()
{
    QFETCH(bool, modal);
    QFETCH(bool, pointerLeaves);
    Window w;
    ButtonEx* b = w.button;
    if (!modal)
        b->move(w.window.width() - b->width(), 20); // flush with the right edge
    QVERIFY(w.ready());
    // The over look comes with the second move; a display may merge moves, so move until then.
    const QPoint on = b->mapToGlobal(QPoint(10, 5));
    for (int i = 0; i < 100 && b->CurrentState() != 2; ++i) {
        QCursor::setPos(on + QPoint(i % 2, 0));
        QTest::qWait(10);
    }
    QCOMPARE(b->CurrentState(), 2);
    EventLog log(b);

    std::unique_ptr<QDialog> dialog;
    if (modal) {
        dialog = std::make_unique<QDialog>(&w.window);
        dialog->setModal(true);
        dialog->setGeometry(QRect(w.window.mapToGlobal(QPoint(0, 200)), QSize(100, 50)));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTRY_VERIFY(b->isWatchingWindow());
    } else {
        // One pixel past the window's right edge is still within the box; then well past it.
        QCursor::setPos(w.window.mapToGlobal(QPoint(w.window.width(), 25)));
        QTRY_VERIFY(b->isWatchingWindow());
        QCOMPARE(b->CurrentState(), 2);
    }
    // Nothing ticks before the look at the pointer finds it outside.
    const int checks = b->leaveChecks();
    QTRY_VERIFY(b->leaveChecks() >= checks + 2);
    QCOMPARE(log.take(), Names());
    QCOMPARE(b->CurrentState(), 2);
    if (pointerLeaves) {
        QCursor::setPos(w.window.mapToGlobal(QPoint(w.window.width() + 40, 300)));
        QTRY_COMPARE(b->CurrentState(), 1);
        QCOMPARE(log.take(), (Names{"MouseExit"}));
        QVERIFY(!b->isPolling());
        QVERIFY(!b->isWatchingWindow());
        // The looking ends with the watch.
        const int after = b->leaveChecks();
        QCoreApplication::processEvents();
        QCOMPARE(b->leaveChecks(), after);
    }
    if (dialog)
        dialog->close();
}

void InputTest::accessible_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accelerator");
    QTest::addColumn<int>("style");
    QTest::newRow("access key") << "&Save"
                                << "Save"
                                << "Alt+S" << 0;
    QTest::newRow("no access key") << "Execute All"
                                   << "Execute All"
                                   << "" << 0;
    QTest::newRow("literal ampersand") << "A&&B"
                                       << "A&B"
                                       << "" << 0;
    QTest::newRow("ampersand pair, then a key") << "A&&&B"
                                                << "A&B"
                                                << "Alt+B" << 0;
    QTest::newRow("single ampersand at the end") << "Save&"
                                                 << "Save"
                                                 << "" << 0;
    QTest::newRow("latching") << "Auto"
                              << "Auto"
                              << "" << 1;
}

// Assistive technology sees a push button named by its caption and described by its tip, with
// its states, and a press action that clicks it once the action has returned.
void InputTest::accessible()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, accelerator);
    QFETCH(int, style);
    Window w;
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // A button of its own: a caption without a key keeps the key set before.
    auto* b = new ButtonEx(&w.window);
    b->move(110, 20);
    b->show();
    w.edit->setFocus();
    b->setCaption(caption);
    b->setToolTipText(QStringLiteral("Runs it"));
    b->setStyle(style);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Button);
    QCOMPARE(a->text(QAccessible::Name), name);
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Runs it"));
    QCOMPARE(a->text(QAccessible::Accelerator), accelerator);
    QVERIFY(a->state().focusable);
    QVERIFY(!a->state().focused);
    b->setFocus();
    QVERIFY(a->state().focused);

    // The window that receives its Click is not a thing the button controls.
    connect(b, &ButtonEx::Click, &w.window, [] {});
    QVERIFY(a->relations(QAccessible::Controller).isEmpty());

    QAccessibleActionInterface* actions = a->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EventLog log(b);
    // The action returns before the click, which follows from the event loop.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(log.names, Names());
    QTRY_COMPARE(log.names, Names{"Click"});
    log.take();
    QCOMPARE(b->CurrentState(), style == 1 ? 0 : 1);
    QCOMPARE(bool(a->state().pressed), style == 1);
    if (style == 1) {
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(log.names, Names{"Click"});
        log.take();
        QVERIFY(!a->state().pressed);
        QCOMPARE(b->CurrentState(), 1);
    }

    // A button disabled, or gone, before its turn comes is not clicked.
    actions->doAction(QAccessibleActionInterface::pressAction());
    b->setEnabled(false);
    QVERIFY(a->state().disabled);
    QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    QCOMPARE(log.take(), Names());
    b->setEnabled(true);
    actions->doAction(QAccessibleActionInterface::pressAction());
    delete b;
    QCoreApplication::processEvents();
    QCOMPARE(log.take(), Names());
}

void InputTest::keyCodes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::newRow("letter") << int(Qt::Key_Q) << 0 << 0x51;
    QTest::newRow("F13") << int(Qt::Key_F13) << 0 << 0x7C;
    QTest::newRow("numpad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 0x67;
    QTest::newRow("numpad /") << int(Qt::Key_Slash) << int(Qt::KeypadModifier) << 0x6F;
    QTest::newRow("semicolon") << int(Qt::Key_Semicolon) << 0 << 0xBA;
    QTest::newRow("apps") << int(Qt::Key_Menu) << 0 << 0x5D;
    QTest::newRow("right windows") << int(Qt::Key_Super_R) << 0 << 0x5C;
}

// KeyDown and KeyUp carry the host's virtual-key code of the key, number pad and OEM keys too.
void InputTest::keyCodes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);

    Window w;
    QVERIFY(w.ready());
    ButtonEx* b = w.button;
    QSignalSpy downs(b, &ButtonEx::KeyDown);
    QSignalSpy ups(b, &ButtonEx::KeyUp);
    QTest::keyClick(b, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(downs.size(), 1);
    QCOMPARE(downs.first().at(0).value<short>(), short(code));
    QCOMPARE(ups.size(), 1);
    QCOMPARE(ups.first().at(0).value<short>(), short(code));
}

void InputTest::resizeWhileOver()
{
    Window w;
    QVERIFY(w.ready());
    ButtonEx* b = w.button;
    w.hover(QPoint(10, 5));
    w.hover(QPoint(11, 5));
    QCOMPARE(b->CurrentState(), 2);
    EventLog log(b);
    b->resize(90, 30);
    QCOMPARE(log.take(), (Names{"Resize"}));
    QCOMPARE(b->CurrentState(), 1);
    QCOMPARE(b->image().size(), QSize(90, 30));
    w.hover(QPoint(12, 5));
    QCOMPARE(b->CurrentState(), 2);
}

// Drag-over raises OLEDragOver with the host's values by reference: the handler's Effect decides
// what the host is told; entering shows the over look, leaving the rest look.
void InputTest::dragOver()
{
    ButtonEx b;
    b.setAcceptDrops(true);
    QList<short> states;
    connect(&b, &ButtonEx::OLEDragOver, &b,
            [&](const QMimeData*, int& effect, short&, short&, float&, float&, short& state) {
                states << state;
                effect = 1; // copy only
            });
    QMimeData data;
    data.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&b, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QCOMPARE(b.CurrentState(), 2);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&b, &leave);
    QCOMPARE(b.CurrentState(), 1);
    QCOMPARE(states, (QList<short>{0, 1}));
}

QTEST_MAIN(InputTest)

#include "tst_input.moc"
