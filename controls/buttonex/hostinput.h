#pragma once

#include <Qt>

// Qt's input values in the host's numbering, as the button's events carry them.
namespace HostInput {

// The mouse button set: 1 primary, 2 secondary, 4 middle.
short buttons(Qt::MouseButtons buttons);
// The shift set: 1 Shift, 2 Ctrl, 4 Alt.
short shift(Qt::KeyboardModifiers modifiers);
// A key's virtual-key code; 0 for a key the host has no code for.
short keyCode(int key);

} // namespace HostInput
