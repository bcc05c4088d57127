#pragma once

#include "list/savedsearch.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

class DesktopServices;

// The desktop notifications of searches that sound their alert after a run: one per row, each
// replacing that row's previous one, so that automatic runs don't pile them up. Picking one
// opens the search's page as a double-click does. The setting Misc/Notify of 0 turns them off.
class AlertNotices {
public:
    AlertNotices(DesktopServices& services, QWidget* window);

    // The notification for a row whose run has just sounded its alert.
    void post(const QPersistentModelIndex& row, const SavedSearch& search);

private:
    QString tagOf(const QPersistentModelIndex& row);

    DesktopServices& m_services;
    QPointer<QWidget> m_window;
    std::vector<std::pair<QPersistentModelIndex, QString>> m_tags;
    int m_lastTag = 0;
};
