#include "controls/buttonex/hostinput.h"

#include <QTest>

// Qt's keys, buttons and modifiers in the host's numbering.
class HostInputTest : public QObject {
    Q_OBJECT

private slots:
    void translation_data();
    void translation();
};

void HostInputTest::translation_data()
{
    QTest::addColumn<QString>("what"); // "key", "buttons" or "shift"
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");

    const auto key = [](const char* name, int qtKey, int code) {
        QTest::addRow("key %s", name) << "key" << qtKey << code;
    };
    key("A", Qt::Key_A, 0x41);
    key("Z", Qt::Key_Z, 0x5A);
    key("0", Qt::Key_0, 0x30);
    key("9", Qt::Key_9, 0x39);
    key("F1", Qt::Key_F1, 0x70);
    key("F12", Qt::Key_F12, 0x7B);
    key("F24", Qt::Key_F24, 0x87);
    key("backspace", Qt::Key_Backspace, 0x08);
    key("tab", Qt::Key_Tab, 0x09);
    key("back tab", Qt::Key_Backtab, 0x09);
    key("return", Qt::Key_Return, 0x0D);
    key("enter", Qt::Key_Enter, 0x0D);
    key("shift", Qt::Key_Shift, 0x10);
    key("control", Qt::Key_Control, 0x11);
    key("alt", Qt::Key_Alt, 0x12);
    key("pause", Qt::Key_Pause, 0x13);
    key("caps lock", Qt::Key_CapsLock, 0x14);
    key("escape", Qt::Key_Escape, 0x1B);
    key("space", Qt::Key_Space, 0x20);
    key("page up", Qt::Key_PageUp, 0x21);
    key("page down", Qt::Key_PageDown, 0x22);
    key("end", Qt::Key_End, 0x23);
    key("home", Qt::Key_Home, 0x24);
    key("left", Qt::Key_Left, 0x25);
    key("up", Qt::Key_Up, 0x26);
    key("right", Qt::Key_Right, 0x27);
    key("down", Qt::Key_Down, 0x28);
    key("insert", Qt::Key_Insert, 0x2D);
    key("delete", Qt::Key_Delete, 0x2E);
    key("no code", Qt::Key_LaunchMail, 0);

    QTest::newRow("buttons none") << "buttons" << 0 << 0;
    QTest::newRow("buttons primary") << "buttons" << int(Qt::LeftButton) << 1;
    QTest::newRow("buttons secondary") << "buttons" << int(Qt::RightButton) << 2;
    QTest::newRow("buttons middle") << "buttons" << int(Qt::MiddleButton) << 4;
    QTest::newRow("buttons primary and secondary")
        << "buttons" << int(Qt::LeftButton | Qt::RightButton) << 3;
    QTest::newRow("buttons back only") << "buttons" << int(Qt::BackButton) << 0;

    QTest::newRow("shift none") << "shift" << 0 << 0;
    QTest::newRow("shift Shift") << "shift" << int(Qt::ShiftModifier) << 1;
    QTest::newRow("shift Ctrl") << "shift" << int(Qt::ControlModifier) << 2;
    QTest::newRow("shift Alt") << "shift" << int(Qt::AltModifier) << 4;
    QTest::newRow("shift all three")
        << "shift" << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << 7;
    QTest::newRow("shift keypad and meta are not in the set")
        << "shift" << int(Qt::KeypadModifier | Qt::MetaModifier) << 0;
}

void HostInputTest::translation()
{
    QFETCH(QString, what);
    QFETCH(int, input);
    QFETCH(int, expected);

    short got = -1;
    if (what == QLatin1String("key"))
        got = HostInput::keyCode(input);
    else if (what == QLatin1String("buttons"))
        got = HostInput::buttons(Qt::MouseButtons(input));
    else
        got = HostInput::shift(Qt::KeyboardModifiers(input));
    QCOMPARE(int(got), expected);
}

QTEST_GUILESS_MAIN(HostInputTest)

#include "tst_hostinput.moc"
