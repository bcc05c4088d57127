// The one-line descriptions that the control publishes for its members and events, as a designer
// shows them; members not listed have none.
#include "controls/buttonex/buttonex.h"

#include <QtGlobal>

namespace {

// Ties a member or event name, spelled as callers pass it, to its published text. Both are string
// literals, so the table owns no memory and needs no cleanup.
struct Description {
    const char* member;
    const char* text;
};

// Scanned in order by description(). If a name were listed twice, only its first entry could ever
// be returned. Properties, events and the ProgID entry share one table, so a property and an event
// with the same name could not both have their own text. Adding a member's description is just a
// new row here; no other code needs to change.
const Description kDescriptions[] = {
    {"ProgID", "Project1.ButtonEx"}, // the name stored designs know the control by
    {"Appearance", "Returns/sets whether or not the control is painted with 3-D effects."},
    {"BackColor",
     "Returns/sets the background color used to display text and graphics in the control."},
    {"Caption", "Returns/sets the text displayed in the control."},
    {"CaptionOffsetX", "Returns/sets the horizontal offset for displaying the caption."},
    {"CaptionOffsetY", "Returns/sets the vertical offset for displaying the caption."},
    {"Enabled", "Returns/sets a value that determines whether an object can respond to "
                "user-generated events."},
    {"ForeColor",
     "Returns/sets the foreground color used to display text and graphics in the control."},
    {"Font", "Returns/sets a Font object used to display text in the control."},
    {"HighlightColor", "Returns/sets the highlight color used to display text and graphics when "
                       "the mouse is over the control."},
    {"HighlightPicture",
     "Returns/sets whether or not to highlight the object's picture with the HighlightColor."},
    {"MouseIcon", "Returns/sets a custom mouse icon."},
    {"MousePointer",
     "Returns/sets the type of mouse pointer displayed when over part of the control."},
    {"Picture", "Returns/sets a graphic to be displayed in the control."},
    {"PictureDisabled",
     "Returns/sets a graphic to be displayed in the control for the disabled state."},
    {"PictureOffsetX", "Returns/sets the horizontal offset for displaying the picture."},
    {"PictureOffsetY", "Returns/sets the vertical offset for displaying the picture."},
    {"RightToLeft",
     "Determines text display direction and control visual appearance on a bidirectional system."},
    {"SkinDisabled", "Returns/sets a graphic to be displayed for the control when it is disabled."},
    {"SkinDown",
     "Returns/sets a graphic to be displayed for the control the mouse has been pressed over it."},
    {"SkinFocus", "Returns/sets a graphic to be displayed for the control when it default."},
    {"SkinOver",
     "Returns/sets a graphic to be displayed for the control when the mouse is over it."},
    {"SkinUp", "Returns/sets a graphic to be displayed for the control."},
    {"Style", "Returns/sets the style for the control."},
    {"ToolTipText", "Returns/sets the text displayed when the mouse cursor is over the control."},
    {"TransparentColor", "Returns/sets the color of the Picture property to make transparent."},
    {"Value", "Returns/sets a default state for the control."},
    {"WhatsThisHelpID", "Returns/sets an associated help context ID for the control."},
    {"Click", "Occurs when the user presses and then releases a mouse button over the control."},
    {"KeyDown", "Occurs when the user presses a key while the control has the focus."},
    {"KeyPress", "Occurs when the user presses and releases an ANSI key."},
    {"KeyUp", "Occurs when the user releases a key while the control has the focus."},
    {"MouseDown", "Occurs when the user presses the mouse button while the control has the focus."},
    {"MouseEnter", "Occurs when the user moves the mouse over the control after MouseExit event."},
    {"MouseExit",
     "Occurs when the user moves the mouse out of the control after MouseEnter event."},
    {"MouseMove", "Occurs when the user moves the mouse."},
    {"MouseUp", "Occurs when the user releases the mouse button while the control has the focus."},
    {"Resize", "Occurs when a form is first displayed or the size of the control changes."},
};

} // namespace

// Finds a member's text by exact, case-sensitive comparison of the whole name. For example,
// "Caption" yields "Returns/sets the text displayed in the control.", while "caption" or "Tag"
// match nothing. The text is decoded as UTF-8 into a fresh QString on each call.
QString ButtonEx::description(const char* member)
{
    // qstrcmp accepts a null pointer and orders it before any non-null string, so a null member
    // matches no row instead of crashing. The loop stops at the first match.
    for (const Description& d : kDescriptions)
        if (qstrcmp(d.member, member) == 0)
            return QString::fromUtf8(d.text);
    // For an unlisted or null name the result is a null QString, which isEmpty() reports as empty.
    return QString();
}
