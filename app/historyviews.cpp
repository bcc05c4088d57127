/*
 * Connects the search list, the watcher and the history store to the History windows. The
 * constructor does three things: it routes each noted run to the open window of its address, and
 * it gives the list model callbacks for tooltips and bold names. Windows are held in a hash of
 * guarded pointers keyed by address, at most one per address. A window deletes itself on close,
 * which nulls its pointer, and show drops those null entries before it looks one up.
 */
#include "app/historyviews.h"

#include "app/historywindow.h"
#include "history/historystore.h"
#include "history/historytext.h"
#include "list/searchlistmodel.h"
#include "watch/watcher.h"

#include <QSet>

HistoryViews::HistoryViews(HistoryStore& store, Watcher& watcher, SearchListModel& model,
                           QWidget& window)
    : m_store(store), m_watcher(watcher), m_model(model), m_parent(window)
{
    // A run for an address with no open window changes nothing here.
    connect(&m_watcher, &Watcher::runNoted, this, [this](const QString& address) {
        if (HistoryWindow* open = this->window(address))
            open->appendRuns();
    });
    m_model.setToolTipSource([this](const SavedSearch& row) {
        return history::withNotice(
            history::toolTipText(m_store.stretches(row.address, history::ToolTipLookBack),
                                 m_store.newSince(row.address), m_store.now()),
            m_store.notice());
    });
    // Searches with items new since the user looked stand out by their names alone.
    m_model.setBoldSource([this](const SavedSearch& row) { return m_watcher.isNew(row.address); });
}

HistoryViews::~HistoryViews()
{
    // The guarded pointers skip windows that have already closed, since deleting a null pointer
    // does nothing.
    for (const QPointer<HistoryWindow>& open : std::as_const(m_windows))
        delete open.data();
    // Resetting the sources stops the model from calling lambdas that capture this object after it
    // is gone.
    m_model.setToolTipSource({});
    m_model.setBoldSource({});
}

HistoryWindow* HistoryViews::window(const QString& address) const
{
    return m_windows.value(address).data();
}

void HistoryViews::show(const SavedSearch& search)
{
    // Without this pruning, each address whose window has closed would keep a null entry.
    m_windows.removeIf([](const auto& entry) { return entry.value().isNull(); });
    // One window per search address, which is what its history belongs to.
    QPointer<HistoryWindow>& open = m_windows[search.address];
    if (!open)
        open = new HistoryWindow(m_store, search.address, search.name, &m_parent);
    else
        open->setSearchName(search.name);
    open->show();
    open->raise();
    open->activateWindow();
}

void HistoryViews::markSeen(const QString& address)
{
    // When the watcher reports no change, the open window is not redrawn.
    if (!m_watcher.markSeen(address))
        return;
    if (HistoryWindow* open = window(address))
        open->refreshSeen();
}

void HistoryViews::markAllSeen()
{
    // For as long as the batch lives, the store groups every markSeen write into one transaction.
    HistoryStore::Batch batch(m_store);
    // Rows can share an address, and each address is marked only once: rows A, B, A give
    // markSeen(A) and then markSeen(B).
    QSet<QString> done;
    for (int i = 0; i < m_model.rowCount(); ++i) {
        const QString address = m_model.row(i).address;
        if (!done.contains(address)) {
            done.insert(address);
            markSeen(address);
        }
    }
}

void HistoryViews::closeAll()
{
    for (const QPointer<HistoryWindow>& open : std::as_const(m_windows)) {
        if (open)
            open->close();
    }
}
