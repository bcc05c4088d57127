#pragma once

#include <QString>
#include <Qt>
#include <QtGlobal>

class QKeyEvent;

// Qt's input values in the host's numbering, as the button's events carry them.
namespace HostInput {

// The mouse button set: 1 primary, 2 secondary, 4 middle.
short buttons(Qt::MouseButtons buttons);
// The shift set: 1 Shift, 2 Ctrl, 4 Alt.
short shift(Qt::KeyboardModifiers modifiers);

// A key's virtual-key code, as the host numbers the keys of a PC keyboard; 0 for a key it has no
// code for. Qt::KeypadModifier tells the number pad's keys from the main block's. keycode is the
// key's place as X11 and Wayland report it (the evdev code + 8), 0 when unknown. Letters follow
// the layout, as the host's do, and so do the keys that type , . - or +, wherever they sit; the
// French and German layouts' other keys take the codes that the host's layouts of those languages
// give them; the rest go by their place on a US keyboard (the digit row stays digits whatever
// the layout prints on it), and without a place their symbols are placed as on a US keyboard.
// The number pad's decimal key is VK_DECIMAL whether it types a point or a comma.
short keyCode(int key, Qt::KeyboardModifiers modifiers, quint32 keycode = 0);
// The same for a key event, with its native key code where the platform's is an X11 one.
short keyCode(const QKeyEvent& event);

// What the host's KeyPress carries for a key: the character's byte in the program's code page
// (Windows-1252), -1 when the host raises no KeyPress. The desktop's text decides, except for the
// keys whose character on the host's keyboard differs from it: Delete types none, and with Ctrl
// alone Backspace types 127, Enter a line feed (10) and Space a blank.
int keyAscii(int key, Qt::KeyboardModifiers modifiers, const QString& text);
int keyAscii(const QKeyEvent& event);

} // namespace HostInput
