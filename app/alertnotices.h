#pragma once

#include "history/seen.h"
#include "list/savedsearch.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DesktopServices;

// The desktop notifications of searches that sound their alert after a run: one per row, each
// replacing that row's previous one, so that automatic runs don't pile them up. Picking one
// opens the search's page as a double-click does. The setting Notify turns them off.
class AlertNotices {
public:
    // opened runs with the search's address after a notification has opened its page, while the
    // window lives.
    AlertNotices(DesktopServices& services, QWidget* window,
                 std::function<void(const QString& address)> opened = {});

    // The notification for a row whose run has just sounded its alert: the search's name, and
    // what is new of it when it is new, else how many items it found.
    void post(const QPersistentModelIndex& row, const SavedSearch& search,
              const std::optional<history::NewSince>& fresh = std::nullopt);

private:
    QString tagOf(const QPersistentModelIndex& row);

    DesktopServices& m_services;
    QPointer<QWidget> m_window;
    std::function<void(const QString& address)> m_opened;
    std::vector<std::pair<QPersistentModelIndex, QString>> m_tags;
    int m_lastTag = 0;
};
