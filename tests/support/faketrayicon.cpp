/*
 * Looks up the recorded menu's actions by their text with every '&' removed, so "&Open" matches
 * "Open". Both methods return empty when no menu was set or it has been deleted.
 */
#include "tests/support/faketrayicon.h"

QAction* FakeTrayIcon::item(const QString& text) const
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (QString(action->text()).remove(u'&') == text)
            return action;
    }
    return nullptr;
}

QStringList FakeTrayIcon::items() const
{
    QStringList texts;
    if (menu) {
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-")
                                            : QString(action->text()).remove(u'&'));
    }
    return texts;
}
