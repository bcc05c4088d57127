/*
 * Posts a desktop notification when a saved search stops working, and builds the tray's line
 * naming the list's stopped searches. Each search address keeps one tag for as long as this object
 * lives, so a later notice for it replaces the earlier one. Picking a notice runs the opened
 * callback.
 */
#include "app/stoppednotices.h"

#include "history/historystore.h"
#include "platform/desktopservices.h"
#include "watch/settings.h"

#include <QSet>
#include <QStringList>

StoppedNotices::StoppedNotices(DesktopServices& services, HistoryStore& history,
                               std::function<void()> opened)
    : m_services(services), m_history(history), m_opened(std::move(opened))
{}

void StoppedNotices::post(const SavedSearch& search, const history::Stopped& stopped)
{
    if (!settings::read(m_services, settings::Notify))
        return;
    // The tag is made the first time an address is seen. The hash already holds the new entry by
    // then, so the first address gets stopped-1, the second stopped-2, and no two share one.
    QString& tag = m_tags[search.address];
    if (tag.isEmpty())
        tag = QStringLiteral("stopped-%1").arg(m_tags.size());
    const QString title = m_services.Identity().title;
    m_services.Notify(
        tag, search.name.isEmpty() ? title : search.name,
        history::stoppedText(search.name.isEmpty() ? title : search.name, stopped, m_history.now()),
        [opened = m_opened] {
            if (opened)
                opened();
        });
}

QString StoppedNotices::trayLine(const QList<SavedSearch>& rows)
{
    const QSet<QString> stopped = m_history.stoppedAddresses();
    if (stopped.isEmpty())
        return {};
    QStringList names;
    for (const SavedSearch& row : rows) {
        // A name shared by several stopped rows is named only once.
        if (stopped.contains(row.address) && !names.contains(row.name))
            names << row.name;
    }
    return history::stoppedLine(names);
}
