/*
 * Checks HostInput's three translations against a table of rows: keyCode turns a Qt key, its
 * modifiers and an X11 key code into the host's virtual-key code, buttons turns Qt mouse buttons
 * into a bit set, and shift turns Qt modifiers into a bit set. translation_data fills five shared
 * columns, with the helper key() writing the keyboard rows. translation() reads the "what" column
 * of each row to pick the function and compares its short result with the expected value. Mouse
 * and modifier rows put their input in the "input" column and leave modifiers and keycode at zero.
 */
#include "controls/buttonex/hostinput.h"

#include <QTest>

// Qt's keys, buttons and modifiers in the host's numbering.
class HostInputTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs translation() once for each row this function adds, so the two slots must keep
    // the _data suffix pairing.
    void translation_data();
    void translation();
};

namespace {

// Held as an int so it fits the helper's int modifiers parameter and the layouts table's int field
// without a cast at each row.
constexpr int kKeypad = Qt::KeypadModifier;
// X11 key codes (evdev + 8) of a few keys, for the rows where the key's place matters.
constexpr quint32 kKeycodeA = 38;
constexpr quint32 kKeycodeQ = 24;
constexpr quint32 kKeycode1 = 10;
constexpr quint32 kKeycodeSemicolon = 47;
constexpr quint32 kKeycodeIsoExtra = 94;
constexpr quint32 kKeycodeRightWindows = 134;

// A keycode of 0 stands for a key whose place is unknown, so most rows test the Qt key and
// modifiers alone.
void key(const char* name, int qtKey, int code, int modifiers = 0, quint32 keycode = 0)
{
    // The parameters come in a different order from the columns, so this line reorders them into
    // what, input, modifiers, keycode, expected; the "key" tag routes the row to keyCode.
    QTest::addRow("key %s", name) << "key" << qtKey << modifiers << keycode << code;
}

} // namespace

void HostInputTest::translation_data()
{
    QTest::addColumn<QString>("what"); // "key", "buttons" or "shift"
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("keycode");
    // An int, not a short, because translation() widens the result before comparing.
    QTest::addColumn<int>("expected");

    key("A", Qt::Key_A, 0x41);
    key("Z", Qt::Key_Z, 0x5A);
    key("0", Qt::Key_0, 0x30);
    key("9", Qt::Key_9, 0x39);
    // F1 to F24 take consecutive codes: F24 is 0x70 + 23 = 0x87, and F13 follows F12 at 0x7C.
    key("F1", Qt::Key_F1, 0x70);
    key("F12", Qt::Key_F12, 0x7B);
    key("F13", Qt::Key_F13, 0x7C);
    key("F24", Qt::Key_F24, 0x87);
    key("backspace", Qt::Key_Backspace, 0x08);
    key("tab", Qt::Key_Tab, 0x09);
    // Back tab, sent with Shift, gets Tab's code 0x09, and keypad Enter below gets Return's 0x0D.
    key("back tab", Qt::Key_Backtab, 0x09, Qt::ShiftModifier);
    key("return", Qt::Key_Return, 0x0D);
    key("enter", Qt::Key_Enter, 0x0D, kKeypad);
    key("shift", Qt::Key_Shift, 0x10);
    key("control", Qt::Key_Control, 0x11);
    key("alt", Qt::Key_Alt, 0x12);
    // AltGr shares Alt's 0x12, and SysReq below shares Print's 0x2C.
    key("alt gr", Qt::Key_AltGr, 0x12);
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
    key("print screen", Qt::Key_Print, 0x2C);
    key("sys req (Alt+Print)", Qt::Key_SysReq, 0x2C, Qt::AltModifier);
    key("insert", Qt::Key_Insert, 0x2D);
    key("delete", Qt::Key_Delete, 0x2E);
    key("left windows", Qt::Key_Super_L, 0x5B);
    key("right windows", Qt::Key_Super_R, 0x5C);
    // Meta with no key code falls to the left Windows code 0x5B; the next row's key code moves it
    // to 0x5C.
    key("windows as meta", Qt::Key_Meta, 0x5B);
    key("right windows as meta", Qt::Key_Meta, 0x5C, 0, kKeycodeRightWindows);
    key("apps", Qt::Key_Menu, 0x5D);
    key("num lock", Qt::Key_NumLock, 0x90);
    key("scroll lock", Qt::Key_ScrollLock, 0x91);

    // The number pad: its own codes with Num Lock on, the navigation codes with it off.
    key("numpad 0", Qt::Key_0, 0x60, kKeypad);
    // With Num Lock on, keypad digits take 0x60 plus the digit, so 5 gives 0x65.
    key("numpad 5", Qt::Key_5, 0x65, kKeypad);
    key("numpad 9", Qt::Key_9, 0x69, kKeypad);
    key("numpad *", Qt::Key_Asterisk, 0x6A, kKeypad);
    key("numpad +", Qt::Key_Plus, 0x6B, kKeypad);
    // The decimal key gives 0x6E whether it types a comma or, two rows down, a period.
    key("numpad decimal key typing a comma", Qt::Key_Comma, 0x6E, kKeypad);
    key("numpad -", Qt::Key_Minus, 0x6D, kKeypad);
    key("numpad .", Qt::Key_Period, 0x6E, kKeypad);
    key("numpad /", Qt::Key_Slash, 0x6F, kKeypad);
    // The keypad modifier stays set without Num Lock, but the Qt key is the navigation key, and
    // that key's code wins; keypad 5 becomes Clear, 0x0C.
    key("numpad 7 without Num Lock", Qt::Key_Home, 0x24, kKeypad);
    key("numpad . without Num Lock", Qt::Key_Delete, 0x2E, kKeypad);
    key("numpad 5 without Num Lock", Qt::Key_Clear, 0x0C, kKeypad);

    // Punctuation, plain and shifted, and shifted digits.
    key(";", Qt::Key_Semicolon, 0xBA);
    // Each shifted symbol takes the code of its unshifted key, so ':' gives ';''s 0xBA.
    key(":", Qt::Key_Colon, 0xBA, Qt::ShiftModifier);
    key("=", Qt::Key_Equal, 0xBB);
    key("+", Qt::Key_Plus, 0xBB, Qt::ShiftModifier);
    key(",", Qt::Key_Comma, 0xBC);
    key("<", Qt::Key_Less, 0xBC, Qt::ShiftModifier);
    key("-", Qt::Key_Minus, 0xBD);
    key("_", Qt::Key_Underscore, 0xBD, Qt::ShiftModifier);
    key(".", Qt::Key_Period, 0xBE);
    key(">", Qt::Key_Greater, 0xBE, Qt::ShiftModifier);
    key("/", Qt::Key_Slash, 0xBF);
    key("?", Qt::Key_Question, 0xBF, Qt::ShiftModifier);
    key("`", Qt::Key_QuoteLeft, 0xC0);
    key("~", Qt::Key_AsciiTilde, 0xC0, Qt::ShiftModifier);
    key("[", Qt::Key_BracketLeft, 0xDB);
    key("{", Qt::Key_BraceLeft, 0xDB, Qt::ShiftModifier);
    key("backslash", Qt::Key_Backslash, 0xDC);
    key("|", Qt::Key_Bar, 0xDC, Qt::ShiftModifier);
    key("]", Qt::Key_BracketRight, 0xDD);
    key("}", Qt::Key_BraceRight, 0xDD, Qt::ShiftModifier);
    key("quote", Qt::Key_Apostrophe, 0xDE);
    key("double quote", Qt::Key_QuoteDbl, 0xDE, Qt::ShiftModifier);
    // Shifted digits give the digit's code: '!' gives 0x31, not a code of its own.
    key("! is shifted 1", Qt::Key_Exclam, 0x31, Qt::ShiftModifier);
    key("@ is shifted 2", Qt::Key_At, 0x32, Qt::ShiftModifier);
    key(") is shifted 0", Qt::Key_ParenRight, 0x30, Qt::ShiftModifier);
    key("* is shifted 8", Qt::Key_Asterisk, 0x38, Qt::ShiftModifier);

    // Where the key's place is known it decides, except for letters, which follow the layout.
    key("ISO extra key printing <", Qt::Key_Less, 0xE2, 0, kKeycodeIsoExtra);
    // Key code 94 gives 0xE2 whether the key prints < or a backslash, so here the place, not the
    // symbol, decides.
    key("ISO extra key printing backslash", Qt::Key_Backslash, 0xE2, 0, kKeycodeIsoExtra);
    key("digit row of a French layout (&)", Qt::Key_Ampersand, 0x31, 0, kKeycode1);
    // Qt reports this letter by its Unicode value 0x0444; with the A key's code it gives 0x41.
    key("Cyrillic letter on the A key", 0x0444, 0x41, 0, kKeycodeA);
    // A letter follows the layout: A typed on the Q key's place gives 0x41, not 0x51.
    key("A on the Q key (AZERTY)", Qt::Key_A, 0x41, 0, kKeycodeQ);
    key("dead key on the ; key", Qt::Key_Dead_Acute, 0xBA, 0, kKeycodeSemicolon);
    // A key with no code in the table gives 0.
    key("no code", Qt::Key_LaunchMail, 0);

    // French and German layouts, each key as X reports it (its key code and the symbol of the
    // level pressed), with the code that the host's layout of that language gives the key; keys
    // that type , . - or + take those symbols' codes wherever they sit.
    constexpr int shift = Qt::ShiftModifier;
    // The fields come in a different order from key()'s parameters; the loop below passes them in
    // the helper's order.
    const struct {
        const char* name;
        quint32 keycode;
        int qtKey;
        int modifiers;
        int code;
    } layouts[] = {
        {"AZERTY superscript two", 49, Qt::Key_twosuperior, 0, 0xDE},
        {"AZERTY & on the 1 key", 10, Qt::Key_Ampersand, 0, 0x31},
        {"AZERTY 1 shifted", 10, Qt::Key_1, shift, 0x31},
        {"AZERTY e acute on the 2 key", 11, Qt::Key_Eacute, 0, 0x32},
        {"AZERTY - on the 6 key", 15, Qt::Key_Minus, 0, 0xBD},
        {"AZERTY _ on the 8 key", 17, Qt::Key_Underscore, 0, 0x38},
        {"AZERTY a grave on the 0 key", 19, Qt::Key_Agrave, 0, 0x30},
        {"AZERTY )", 20, Qt::Key_ParenRight, 0, 0xDB},
        {"AZERTY degree", 20, Qt::Key_degree, shift, 0xDB},
        {"AZERTY =", 21, Qt::Key_Equal, 0, 0xBB},
        {"AZERTY +", 21, Qt::Key_Plus, shift, 0xBB},
        {"AZERTY Z on the W place", 25, Qt::Key_Z, 0, 0x5A},
        {"AZERTY dead circumflex", 34, Qt::Key_Dead_Circumflex, 0, 0xDD},
        {"AZERTY dead diaeresis", 34, Qt::Key_Dead_Diaeresis, shift, 0xDD},
        {"AZERTY $", 35, Qt::Key_Dollar, 0, 0xBA},
        {"AZERTY pound", 35, Qt::Key_sterling, shift, 0xBA},
        {"AZERTY Q on the A place", 38, Qt::Key_Q, 0, 0x51},
        {"AZERTY M on the ; place", 47, Qt::Key_M, 0, 0x4D},
        {"AZERTY u grave", 48, Qt::Key_Ugrave, 0, 0xC0},
        {"AZERTY %", 48, Qt::Key_Percent, shift, 0xC0},
        {"AZERTY *", 51, Qt::Key_Asterisk, 0, 0xDC},
        {"AZERTY micro", 51, Qt::Key_mu, shift, 0xDC},
        {"AZERTY <", 94, Qt::Key_Less, 0, 0xE2},
        {"AZERTY W on the Z place", 52, Qt::Key_W, 0, 0x57},
        {"AZERTY , on the M place", 58, Qt::Key_Comma, 0, 0xBC},
        {"AZERTY ?", 58, Qt::Key_Question, shift, 0xBC},
        {"AZERTY ;", 59, Qt::Key_Semicolon, 0, 0xBE},
        {"AZERTY . shifted", 59, Qt::Key_Period, shift, 0xBE},
        {"AZERTY :", 60, Qt::Key_Colon, 0, 0xBF},
        {"AZERTY /", 60, Qt::Key_Slash, shift, 0xBF},
        {"AZERTY !", 61, Qt::Key_Exclam, 0, 0xDF},
        {"AZERTY section", 61, Qt::Key_section, shift, 0xDF},
        {"AZERTY keypad decimal", 91, Qt::Key_Period, kKeypad, 0x6E},
        {"German dead circumflex", 49, Qt::Key_Dead_Circumflex, 0, 0xDC},
        {"German degree", 49, Qt::Key_degree, shift, 0xDC},
        {"German ! on the 1 key", 10, Qt::Key_Exclam, shift, 0x31},
        {"German double quote on the 2 key", 11, Qt::Key_QuoteDbl, shift, 0x32},
        {"German section on the 3 key", 12, Qt::Key_section, shift, 0x33},
        {"German / on the 7 key", 16, Qt::Key_Slash, shift, 0x37},
        {"German = on the 0 key", 19, Qt::Key_Equal, shift, 0x30},
        {"German sharp s", 20, Qt::Key_ssharp, 0, 0xDB},
        {"German ?", 20, Qt::Key_Question, shift, 0xDB},
        {"German dead acute", 21, Qt::Key_Dead_Acute, 0, 0xDD},
        {"German dead grave", 21, Qt::Key_Dead_Grave, shift, 0xDD},
        {"German @ on the Q key", 24, Qt::Key_At, 0, 0x51},
        {"German Z on the Y place", 29, Qt::Key_Z, 0, 0x5A},
        {"German u umlaut", 34, Qt::Key_Udiaeresis, 0, 0xBA},
        {"German U umlaut", 34, Qt::Key_Udiaeresis, shift, 0xBA},
        {"German +", 35, Qt::Key_Plus, 0, 0xBB},
        {"German *", 35, Qt::Key_Asterisk, shift, 0xBB},
        {"German ~", 35, Qt::Key_AsciiTilde, 0, 0xBB},
        {"German o umlaut", 47, Qt::Key_Odiaeresis, 0, 0xC0},
        {"German a umlaut", 48, Qt::Key_Adiaeresis, 0, 0xDE},
        {"German #", 51, Qt::Key_NumberSign, 0, 0xBF},
        {"German apostrophe", 51, Qt::Key_Apostrophe, shift, 0xBF},
        {"German <", 94, Qt::Key_Less, 0, 0xE2},
        {"German >", 94, Qt::Key_Greater, shift, 0xE2},
        {"German |", 94, Qt::Key_Bar, 0, 0xE2},
        {"German Y on the Z place", 52, Qt::Key_Y, 0, 0x59},
        {"German ,", 59, Qt::Key_Comma, 0, 0xBC},
        {"German ;", 59, Qt::Key_Semicolon, shift, 0xBC},
        {"German .", 60, Qt::Key_Period, 0, 0xBE},
        {"German :", 60, Qt::Key_Colon, shift, 0xBE},
        {"German -", 61, Qt::Key_Minus, 0, 0xBD},
        {"German _", 61, Qt::Key_Underscore, shift, 0xBD},
        {"German keypad decimal key typing a comma", 91, Qt::Key_Comma, kKeypad, 0x6E},
        {"keypad comma key of a Brazilian pad", 129, Qt::Key_Comma, kKeypad, 0x6C},
    };
    // Each layouts row goes through key(), so its tag also begins with "key ".
    for (const auto& k : layouts)
        key(k.name, k.qtKey, k.code, k.modifiers, k.keycode);

    // The keycode column is quint32, so these rows pass 0u; QTest checks each value's type against
    // its column.
    QTest::newRow("buttons none") << "buttons" << 0 << 0 << 0u << 0;
    // Left, right and middle buttons take bits 1, 2 and 4, and left with right gives 1 | 2 = 3.
    QTest::newRow("buttons primary") << "buttons" << int(Qt::LeftButton) << 0 << 0u << 1;
    QTest::newRow("buttons secondary") << "buttons" << int(Qt::RightButton) << 0 << 0u << 2;
    QTest::newRow("buttons middle") << "buttons" << int(Qt::MiddleButton) << 0 << 0u << 4;
    QTest::newRow("buttons primary and secondary")
        << "buttons" << int(Qt::LeftButton | Qt::RightButton) << 0 << 0u << 3;
    // The back button has no bit in the set, so it alone gives 0.
    QTest::newRow("buttons back only") << "buttons" << int(Qt::BackButton) << 0 << 0u << 0;

    // Shift, Ctrl and Alt take bits 1, 2 and 4, so all three give 7.
    QTest::newRow("shift none") << "shift" << 0 << 0 << 0u << 0;
    QTest::newRow("shift Shift") << "shift" << int(Qt::ShiftModifier) << 0 << 0u << 1;
    QTest::newRow("shift Ctrl") << "shift" << int(Qt::ControlModifier) << 0 << 0u << 2;
    QTest::newRow("shift Alt") << "shift" << int(Qt::AltModifier) << 0 << 0u << 4;
    QTest::newRow("shift all three")
        << "shift" << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << 0 << 0u
        << 7;
    // Keypad and Meta are dropped, so the pair gives 0.
    QTest::newRow("shift keypad and meta are not in the set")
        << "shift" << int(Qt::KeypadModifier | Qt::MetaModifier) << 0 << 0u << 0;
}

void HostInputTest::translation()
{
    QFETCH(QString, what);
    QFETCH(int, input);
    QFETCH(int, modifiers);
    QFETCH(quint32, keycode);
    QFETCH(int, expected);

    short got = -1;
    // Any "what" other than "key" or "buttons" goes to shift, so a misspelt tag would be tested as
    // a modifier row.
    if (what == QLatin1String("key"))
        got = HostInput::keyCode(input, Qt::KeyboardModifiers(modifiers), keycode);
    else if (what == QLatin1String("buttons"))
        got = HostInput::buttons(Qt::MouseButtons(input));
    else
        got = HostInput::shift(Qt::KeyboardModifiers(input));
    // Widened to int to match the expected column; QCOMPARE needs both sides to have the same
    // type.
    QCOMPARE(int(got), expected);
}

// Starts the tests without a GUI application; the translations need no windows.
QTEST_GUILESS_MAIN(HostInputTest)

#include "tst_hostinput.moc"
