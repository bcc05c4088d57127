#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>

class DesktopServices;
class QTimer;
class QTreeView;

// Shows the list's rows as runs write them: the rows written since the last paint, and no more,
// painted before the events are pumped; within a run of all searches at most once a display
// frame, with the list following the selected row as the pass moves it.
class RunDisplay : public QObject {
    Q_OBJECT

public:
    RunDisplay(DesktopServices& services, QTreeView& list);

    // Paints the rows written since the last paint, row among them, and pumps events; with paced,
    // only once a frame has passed since the last paint.
    void showRows(const QModelIndex& row, bool paced);

    // A run of all searches: the list follows the row that select() makes current once a frame,
    // not at every row.
    void beginPass();
    void select(const QPersistentModelIndex& row);
    // The last rows of the pass are shown and the list is at the last row run; a closed window
    // shows nothing more.
    void endPass(bool windowClosed);

private:
    void followCurrent();

    DesktopServices& m_services;
    QTreeView& m_list;
    QTimer* m_follow = nullptr;
    bool m_autoScroll = true;
    QList<QPersistentModelIndex> m_unpainted;
    QElapsedTimer m_sincePaint;
};
