/*
 * Registers, once per process, a Qt accessibility factory that gives the main, History and
 * Settings windows their window or dialog role.
 */
#include "app/windowaccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace windowaccessible {

namespace {

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Non-widgets, and any class not named below, get null, so Qt falls back to its own interfaces
    // for them.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("frmMain") || className == QLatin1String("HistoryWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("SettingsWindow"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace windowaccessible
