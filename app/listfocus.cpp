/*
 * Filters focus-in events on one tree view. When the view is entered by Tab or Shift+Tab with
 * nothing selected, it selects the current row, or row 0 when there is none. The filter is
 * parented to the list, so it lives as long as the list does. It always returns false, so the view
 * still handles every event itself.
 */
#include "app/listfocus.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QTreeView>

ListFocus::ListFocus(QTreeView* list) : QObject(list), m_list(list)
{
    m_list->installEventFilter(this);
}

bool ListFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list || event->type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    QItemSelectionModel* selection = m_list->selectionModel();
    // A missing selection model or an existing selection is left untouched, as is any other focus
    // reason.
    if ((reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || !selection ||
        selection->hasSelection())
        return false;
    QModelIndex row = m_list->currentIndex();
    if (!row.isValid())
        row = m_list->model()->index(0, 0);
    // Before the view's own focus handling, which would only make the row current.
    if (row.isValid())
        selection->setCurrentIndex(row,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return false;
}
