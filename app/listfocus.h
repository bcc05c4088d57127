#pragma once

#include <QObject>

class QTreeView;

// The list reached by Tab or Shift+Tab with no row selected selects its current row (the first
// when it has none), so that the row commands' keys act at once on what the list highlights. A
// click, and any other way in, leaves the selection as it is.
class ListFocus : public QObject {
public:
    // Watches the list from now on.
    explicit ListFocus(QTreeView* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* m_list;
};
