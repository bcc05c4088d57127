#include "controls/buttonex/buttonexaccessible.h"

#include "controls/buttonex/accesskey.h"
#include "controls/buttonex/buttonex.h"

#include <QAccessibleWidget>
#include <QKeySequence>

namespace {

class ButtonExAccessible : public QAccessibleWidget {
public:
    // No controlling signal: its receiver is the whole window, which the button doesn't control.
    explicit ButtonExAccessible(ButtonEx* button) : QAccessibleWidget(button, QAccessible::Button)
    {}

    ButtonEx* button() const { return static_cast<ButtonEx*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // A name the window gives the button wins, as for any widget.
            if (!button()->accessibleName().isEmpty())
                return button()->accessibleName();
            return ButtonEx::captionShown(button()->Caption());
        case QAccessible::Description:
            if (!button()->accessibleDescription().isEmpty())
                return button()->accessibleDescription();
            return button()->ToolTipText();
        case QAccessible::Accelerator: {
            const QString key = button()->accessKey();
            if (key.isEmpty() || key == QLatin1String("&"))
                return QString();
            return QKeySequence::mnemonic(u'&' + key).toString(QKeySequence::NativeText);
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // A latching button that is down reads as pressed.
        if (button()->Style() == 1 && button()->Value() == 0)
            s.pressed = true;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            // Queued, as Qt's own buttons do: a click that opens a modal window would hold the
            // screen reader's call until that window closes. Dropped with the button.
            if (button()->isEnabled())
                QMetaObject::invokeMethod(
                    button(),
                    [b = button()] {
                        if (b->isEnabled())
                            b->click();
                    },
                    Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction()) {
            const QString accelerator = text(QAccessible::Accelerator);
            return accelerator.isEmpty() ? QStringList() : QStringList{accelerator};
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

} // namespace

namespace ButtonExAccessibility {

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("ButtonEx") && object && object->isWidgetType())
        return new ButtonExAccessible(static_cast<ButtonEx*>(object));
    return nullptr;
}

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace ButtonExAccessibility
