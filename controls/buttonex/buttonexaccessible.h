#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What assistive technology sees of a ButtonEx: a push button named by its caption (without the
// access key's "&"), described by its ToolTipText, with a press action that clicks it once the
// action has returned. The factory is installed once, by the first button made.
namespace ButtonExAccessibility {

void install();
QAccessibleInterface* factory(const QString& className, QObject* object);

} // namespace ButtonExAccessibility
