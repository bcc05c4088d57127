/*
 * Translates Qt's mouse buttons, modifiers and key events into the host's numbering: button and
 * shift bit sets, virtual-key codes, and the character a KeyPress carries. keyCode runs a fixed
 * chain of lookups, and each returns 0 to hand the key on: number pad, control keys, letters, the
 * four common symbols, the French and German table, the typing block by place, and last the US
 * placement of the symbol. The lookups by place need the X11/Wayland keycode, which the event
 * overload passes only on those platforms; with 0 they all decline. keyAscii works apart from
 * keyCode, from the event's text.
 */
#include "controls/buttonex/hostinput.h"

#include "platform/codepage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <iterator>

namespace HostInput {

namespace {

// The host's virtual-key codes.
enum : short {
    VkBack = 0x08,
    VkTab = 0x09,
    VkClear = 0x0C,
    VkReturn = 0x0D,
    VkShift = 0x10,
    VkControl = 0x11,
    VkMenu = 0x12,
    VkPause = 0x13,
    VkCapital = 0x14,
    VkEscape = 0x1B,
    VkSpace = 0x20,
    VkPrior = 0x21,
    VkNext = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkSnapshot = 0x2C,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    VkHelp = 0x2F,
    VkLWin = 0x5B,
    VkRWin = 0x5C,
    VkApps = 0x5D,
    VkNumpad0 = 0x60,
    VkMultiply = 0x6A,
    VkAdd = 0x6B,
    VkSeparator = 0x6C,
    VkSubtract = 0x6D,
    VkDecimal = 0x6E,
    VkDivide = 0x6F,
    VkF1 = 0x70,
    VkNumLock = 0x90,
    VkScroll = 0x91,
    VkOem1 = 0xBA, // ;:
    VkOemPlus = 0xBB,
    VkOemComma = 0xBC,
    VkOemMinus = 0xBD,
    VkOemPeriod = 0xBE,
    VkOem2 = 0xBF, // /?
    VkOem3 = 0xC0, // `~
    VkOem4 = 0xDB, // [{
    VkOem5 = 0xDC, // \|
    VkOem6 = 0xDD, // ]}
    VkOem7 = 0xDE, // '"
    VkOem8 = 0xDF,
    VkOem102 = 0xE2, // the extra key beside the left Shift of ISO keyboards
};

// X11 and Wayland key codes of the keys told apart by their place alone.
constexpr quint32 kRightWindowsKeycode = 134;
constexpr quint32 kIsoExtraKeycode = 94;
constexpr quint32 kKeypadDecimalKeycode = 91;
constexpr quint32 kKeypadCommaKeycode = 129; // the extra comma key of Brazilian and Japanese pads

// Keys whose code on the French and German layouts differs from their US place's, by place and
// the symbol they give there (either level unless the entry names one): the codes that those
// languages' layouts on the host give them.
enum class Level { Any, Plain, Shifted };
// Both keycode and key must match, so one symbol on different keys resolves by place: Key_Question
// is VkOemComma at keycode 58 (French) but VkOem4 at 20 (German).
struct LayoutKey {
    quint32 keycode;
    int key;
    Level level;
    short code;
};
constexpr LayoutKey kLayoutKeys[] = {
    // French (AZERTY)
    {49, Qt::Key_twosuperior, Level::Any, VkOem7},
    {20, Qt::Key_ParenRight, Level::Any, VkOem4},
    {20, Qt::Key_degree, Level::Any, VkOem4},
    {34, Qt::Key_Dead_Circumflex, Level::Any, VkOem6},
    {34, Qt::Key_Dead_Diaeresis, Level::Any, VkOem6},
    {35, Qt::Key_Dollar, Level::Any, VkOem1},
    {35, Qt::Key_sterling, Level::Any, VkOem1},
    {48, Qt::Key_Ugrave, Level::Any, VkOem3},
    {48, Qt::Key_Percent, Level::Any, VkOem3},
    {58, Qt::Key_Question, Level::Any, VkOemComma},
    {59, Qt::Key_Semicolon, Level::Plain, VkOemPeriod},
    {60, Qt::Key_Colon, Level::Plain, VkOem2},
    {60, Qt::Key_Slash, Level::Any, VkOem2},
    {61, Qt::Key_Exclam, Level::Any, VkOem8},
    {61, Qt::Key_section, Level::Any, VkOem8},
    // German (QWERTZ)
    {20, Qt::Key_ssharp, Level::Any, VkOem4},
    {20, Qt::Key_Question, Level::Any, VkOem4},
    {21, Qt::Key_Dead_Acute, Level::Any, VkOem6},
    {21, Qt::Key_Dead_Grave, Level::Any, VkOem6},
    {34, Qt::Key_Udiaeresis, Level::Any, VkOem1},
    {35, Qt::Key_Asterisk, Level::Any, VkOemPlus},
    {35, Qt::Key_AsciiTilde, Level::Any, VkOemPlus},
    {47, Qt::Key_Odiaeresis, Level::Any, VkOem3},
    {49, Qt::Key_Dead_Circumflex, Level::Any, VkOem5},
    {49, Qt::Key_degree, Level::Any, VkOem5},
    {51, Qt::Key_NumberSign, Level::Any, VkOem2},
    {51, Qt::Key_Apostrophe, Level::Any, VkOem2},
    {61, Qt::Key_Underscore, Level::Any, VkOemMinus},
};

// Linear scan in which the first matching entry wins, and 0 means no entry matched. Shift alone
// sets the level, so a Plain entry matches only unshifted presses: Key_Colon at keycode 60 gives
// VkOem2 without Shift, while with Shift it finds nothing here and falls through.
short layoutKey(int key, Qt::KeyboardModifiers modifiers, quint32 keycode)
{
    const Level level = modifiers & Qt::ShiftModifier ? Level::Shifted : Level::Plain;
    for (const LayoutKey& k : kLayoutKeys)
        if (k.keycode == keycode && k.key == key && (k.level == Level::Any || k.level == level))
            return k.code;
    return 0;
}

// The four symbols whose codes are the same on every layout, wherever the key sits.
short commonSymbolKey(int key)
{
    switch (key) {
    case Qt::Key_Comma:
        return VkOemComma;
    case Qt::Key_Period:
        return VkOemPeriod;
    case Qt::Key_Minus:
        return VkOemMinus;
    case Qt::Key_Plus:
        return VkOemPlus;
    default:
        return 0;
    }
}

// The typing block's rows by place, as a US keyboard labels them, from their first evdev code.
struct Row {
    quint32 first;
    short keys[13];
    int count;
};
constexpr Row kRows[] = {
    {2, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VkOemMinus, VkOemPlus}, 12},
    {16, {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', VkOem4, VkOem6}, 12},
    {30, {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', VkOem1, VkOem7, VkOem3}, 12},
    {43, {VkOem5, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', VkOemComma, VkOemPeriod, VkOem2}, 11},
};

// The ISO extra key is tested first because it lies outside these rows. Otherwise the evdev code
// is the offset into a row: keycode 38 gives evdev 30, index 0 of the third row, 'A'. A keycode
// below 8, such as the 0 of an unknown place, matches no row and gives 0.
short typingKeyAt(quint32 keycode)
{
    if (keycode == kIsoExtraKeycode)
        return VkOem102;
    const quint32 evdev = keycode - 8;
    for (const Row& row : kRows)
        if (keycode >= 8 && evdev >= row.first && evdev < row.first + quint32(row.count))
            return row.keys[evdev - row.first];
    return 0;
}

// Reached only with Qt::KeypadModifier. Digits count up from VkNumpad0, so Key_7 gives 0x67, and
// keys not listed here return 0 and fall through to controlKey.
short numberPadKey(int key, quint32 keycode)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return short(VkNumpad0 + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk:
        return VkMultiply;
    case Qt::Key_Plus:
        return VkAdd;
    case Qt::Key_Comma:
        // The decimal key of layouts that write a decimal comma.
        return keycode == kKeypadCommaKeycode ? VkSeparator : VkDecimal;
    case Qt::Key_Minus:
        return VkSubtract;
    case Qt::Key_Period:
        return VkDecimal;
    case Qt::Key_Slash:
        return VkDivide;
    default:
        return 0; // Enter and the navigation keys have the main block's codes
    }
}

// The typing block's symbols, shifted or not, placed as on a US keyboard.
short symbolKey(int key)
{
    // Qt's values for Key_0 to Key_9 and Key_A to Key_Z are their ASCII codes, which are also the
    // host's codes for those keys.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return short(key);
    switch (key) {
    // The shifted digit-row symbols take the code of the digit they share a key with on a US
    // keyboard, e.g. Key_Exclam gives '1'.
    case Qt::Key_ParenRight:
        return '0';
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VkOem1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return VkOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VkOemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VkOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return VkOemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return VkOem2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VkOem3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VkOem4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VkOem5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VkOem6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VkOem7;
    default:
        return 0;
    }
}

short controlKey(int key, quint32 keycode)
{
    // Qt numbers F1 to F24 consecutively, as the host does, so Key_F5 gives VkF1 + 4, 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return short(VkF1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VkTab;
    case Qt::Key_Clear:
        return VkClear;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VkReturn;
    case Qt::Key_Shift:
        return VkShift;
    case Qt::Key_Control:
        return VkControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VkMenu;
    case Qt::Key_Pause:
        return VkPause;
    case Qt::Key_CapsLock:
        return VkCapital;
    case Qt::Key_Escape:
        return VkEscape;
    case Qt::Key_Space:
        return VkSpace;
    case Qt::Key_PageUp:
        return VkPrior;
    case Qt::Key_PageDown:
        return VkNext;
    case Qt::Key_End:
        return VkEnd;
    case Qt::Key_Home:
        return VkHome;
    case Qt::Key_Left:
        return VkLeft;
    case Qt::Key_Up:
        return VkUp;
    case Qt::Key_Right:
        return VkRight;
    case Qt::Key_Down:
        return VkDown;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
        return VkSnapshot;
    case Qt::Key_Insert:
        return VkInsert;
    case Qt::Key_Delete:
        return VkDelete;
    case Qt::Key_Help:
        return VkHelp;
    case Qt::Key_Super_L:
        return VkLWin;
    case Qt::Key_Super_R:
        return VkRWin;
    case Qt::Key_Meta:
        // Key_Meta does not say which side it is on; the right key's place gives VkRWin, and any
        // other place, 0 included, gives VkLWin.
        return keycode == kRightWindowsKeycode ? VkRWin : VkLWin;
    case Qt::Key_Menu:
        return VkApps;
    case Qt::Key_NumLock:
        return VkNumLock;
    case Qt::Key_ScrollLock:
        return VkScroll;
    default:
        return 0;
    }
}

// The characters that Ctrl alone gives these keys on the host's keyboard; the desktop's text is
// the key's own character there (or a NUL for Space).
struct CtrlCharacter {
    int key;
    int ascii;
};
// Used only when Ctrl is the sole modifier held, and then in place of the event's text.
constexpr CtrlCharacter kCtrlCharacters[] = {
    {Qt::Key_Backspace, 0x7F},
    {Qt::Key_Return, 0x0A},
    {Qt::Key_Enter, 0x0A},
    {Qt::Key_Space, 0x20},
};

} // namespace

// Each Qt button sets one bit and other buttons are dropped: left and middle together give 5.
short buttons(Qt::MouseButtons b)
{
    short v = 0;
    if (b & Qt::LeftButton)
        v |= 1;
    if (b & Qt::RightButton)
        v |= 2;
    if (b & Qt::MiddleButton)
        v |= 4;
    return v;
}

// Meta and the keypad flag are not carried; Ctrl with Alt gives 6.
short shift(Qt::KeyboardModifiers m)
{
    short v = 0;
    if (m & Qt::ShiftModifier)
        v |= 1;
    if (m & Qt::ControlModifier)
        v |= 2;
    if (m & Qt::AltModifier)
        v |= 4;
    return v;
}

// The order settles keys that two lookups could answer. Keypad digits are taken first, or they
// would end up as main-block digits. Letters come before the layout table, so they follow the
// layout. The place lookup runs before symbolKey, so the digit row stays digits. Trace on French:
// ')' at keycode 20 passes the first four steps and gets VkOem4 from the table. Without that
// entry, typingKeyAt would use evdev 12, index 10 of the first row, and give VkOemMinus.
short keyCode(int key, Qt::KeyboardModifiers modifiers, quint32 keycode)
{
    if (modifiers & Qt::KeypadModifier) {
        if (const short code = numberPadKey(key, keycode))
            return code;
    }
    if (const short code = controlKey(key, keycode))
        return code;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return short(key);
    if (const short code = commonSymbolKey(key))
        return code;
    if (const short code = layoutKey(key, modifiers, keycode))
        return code;
    if (const short code = typingKeyAt(keycode))
        return code;
    return symbolKey(key);
}

short keyCode(const QKeyEvent& event)
{
    const QString platform = QGuiApplication::platformName();
    // Only X11 and Wayland give the xkb keycode (evdev + 8) that the place tables use, so
    // elsewhere 0 is passed and the lookups by place decline.
    const bool xkbKeycodes =
        platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    return keyCode(event.key(), event.modifiers(), xkbKeycodes ? event.nativeScanCode() : 0);
}

int keyAscii(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // The desktop types DEL for it; the host's keyboard types nothing.
    if (key == Qt::Key_Delete)
        return -1;
    // Only Shift, Ctrl, Alt and Meta are kept, so the keypad flag does not stop keypad Enter with
    // Ctrl from counting as Ctrl alone. Ctrl+Shift+Space, however, does not match and falls back
    // to the text.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier) {
        for (const CtrlCharacter& c : kCtrlCharacters) {
            if (c.key == key)
                return c.ascii;
        }
    }
    // A character beyond the Basic Multilingual Plane arrives as a surrogate pair and gives -1.
    // Otherwise only the first character of the text is converted.
    if (text.isEmpty() || text[0].isSurrogate())
        return -1;
    return codepage::toWindows1252(text[0].unicode());
}

int keyAscii(const QKeyEvent& event)
{
    return keyAscii(event.key(), event.modifiers(), event.text());
}

} // namespace HostInput
