/*
 * Posts a desktop notification for a saved search whose run has sounded its alert, unless the
 * Notify setting is off. tagOf gives each row a tag kept against a persistent index, so every
 * notification for one row passes the same tag to Notify. Picking a notification opens the address
 * captured when it was posted. It then calls the opened callback, but only while the window still
 * lives.
 */
#include "app/alertnotices.h"

#include "app/mweblink.h"
#include "history/alerts.h"
#include "platform/desktopservices.h"
#include "watch/settings.h"

#include <algorithm>

AlertNotices::AlertNotices(DesktopServices& services, QWidget* window,
                           std::function<void(const QString& address)> opened)
    : m_services(services), m_window(window), m_opened(std::move(opened))
{}

void AlertNotices::post(const QPersistentModelIndex& row, const SavedSearch& search,
                        const std::optional<history::NewSince>& fresh)
{
    if (!settings::read(m_services, settings::Notify))
        return;
    // A search with an empty name takes the application's title as its summary.
    const QString summary = search.name.isEmpty() ? m_services.Identity().title : search.name;
    // The address as it stood at the run: the page the notification speaks of.
    m_services.Notify(
        tagOf(row), summary, history::noticeBody(search.result, fresh),
        [&services = m_services, window = m_window, opened = m_opened, address = search.address] {
            // The services are captured by reference, so the click relies on that object still
            // existing; the window, callback and address are copies.
            OpenSearchAddress(services, window, address);
            // The window is a QPointer, which reads null once the window is gone, so opened is
            // then skipped.
            if (window && opened)
                opened(address);
        });
}

QString AlertNotices::tagOf(const QPersistentModelIndex& row)
{
    // Deleted rows drop out; their notifications stay on screen and still open their pages.
    std::erase_if(m_tags, [](const auto& tag) { return !tag.first.isValid(); });
    // Rows are matched by persistent index, which follows a row as rows above it are inserted or
    // removed.
    const auto found = std::find_if(m_tags.begin(), m_tags.end(),
                                    [&](const auto& tag) { return tag.first == row; });
    if (found != m_tags.end())
        return found->second;
    // Tags count up from "search-1" and m_lastTag never goes down, so a new row never takes the
    // tag of a deleted row whose notification may still be on screen.
    m_tags.emplace_back(row, QStringLiteral("search-%1").arg(++m_lastTag));
    return m_tags.back().second;
}
