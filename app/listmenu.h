#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QTreeView;
class QWidget;
class frmMain;

// The main window's commands that have keys of their own, none changing a caption.
enum class Command {
    Add,
    Edit,
    Delete,
    Execute,
    ExecuteAll,
    Exit,
    Help,
    Open,
    History,
    MarkSeen,
    MarkAllSeen,
    Settings,
    Pause,
    // Pause's key, which resumes a paused search.
    Resume,
    Stop,
    Undo,
    Paste,
    // No keys: rare, and only for lists of the classic site.
    Convert,
    ConvertAll
};

// The keys of a command; the list's menu shows the first beside its item.
QList<QKeySequence> keysOf(Command command);

// The main window's list's context menu: the row commands and History, for the selected row,
// through the window's very own slots; an item with nothing to act on now is disabled (Stop, and
// whichever of Pause and Resume does not apply, are left out). The mouse opens it over a row,
// which it selects first; the Menu key and Shift+F10 open it below the selected row. An empty
// list's menu, anywhere on it, offers Add, Paste and Settings.
class ListMenu : public QObject {
public:
    // Watches the list from now on.
    ListMenu(frmMain& window, QTreeView* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const QPoint& globalPos);

    frmMain& m_window;
    QTreeView* m_list;
    // Kept from the start: while the list is being destroyed, its viewport can no longer be
    // asked for, yet events still come.
    QWidget* m_viewport;
};
