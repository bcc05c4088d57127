/*
 * Builds the search list's context menu. keysOf maps each command to the key sequences shown
 * beside its item. ListMenu filters the list and its viewport for context-menu requests and
 * Shift+F10. It then builds a fresh menu from one of two static Item tables, either for an empty
 * list or for a list with rows. Each item triggers a frmMain slot, and an item's enabled or
 * visible state comes from a RowCommands check called at the moment the menu opens.
 */
#include "app/listmenu.h"

#include "app/frmmain.h"
#include "app/rowcommands.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTreeView>

#include <span>

// Commands without a key return an empty list, so their items show no key.
QList<QKeySequence> keysOf(Command command)
{
    switch (command) {
    case Command::Add:
        return {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)};
    case Command::Edit:
        return {QKeySequence(Qt::Key_F2)};
    case Command::Delete:
        return {QKeySequence(Qt::Key_Delete)};
    case Command::Execute:
        return {QKeySequence(Qt::Key_F5)};
    case Command::ExecuteAll:
        return {QKeySequence(Qt::SHIFT | Qt::Key_F5)};
    case Command::Exit:
        return {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    case Command::Help:
        return {QKeySequence(Qt::Key_F1)};
    case Command::Open:
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    case Command::Settings:
        return {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    case Command::Paste:
        return {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)};
    case Command::MarkSeen:
        return {QKeySequence(Qt::CTRL | Qt::Key_M)};
    case Command::MarkAllSeen:
        return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)};
    // Pause and Resume share Ctrl+P.
    case Command::Pause:
    case Command::Resume:
        return {QKeySequence(Qt::CTRL | Qt::Key_P)};
    case Command::Stop:
        return {QKeySequence(Qt::Key_Escape)};
    case Command::Undo:
        return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
    case Command::History:
    case Command::Convert:
    case Command::ConvertAll:
        break;
    }
    return {};
}

ListMenu::ListMenu(frmMain& window, QTreeView* list)
    : QObject(&window), m_window(window), m_list(list), m_viewport(list->viewport())
{
    m_list->installEventFilter(this);
    m_viewport->installEventFilter(this);
}

namespace {

// One menu entry: the object name, the untranslated text, the frmMain slot it triggers and the
// command whose keys it shows.
struct Item {
    const char* name;
    const char* text;
    void (frmMain::*slot)();
    Command command;
    // Puts a separator above the item.
    bool startsGroup = false;
    // Whether it has anything to act on now; always, without.
    bool (RowCommands::*enabled)() const = nullptr;
    // Shown only while it has: Stop while a run goes on, Pause or Resume, whichever applies.
    bool hiddenWhenOff = false;
};
using R = RowCommands;

// An empty list has no row to act on: what can fill it, and the settings.
constexpr Item kEmptyListItems[] = {
    {"menuAdd", "Add\u2026", &frmMain::AddSearch, Command::Add},
    {"menuPaste", "Paste", &frmMain::PasteSearch, Command::Paste},
    {"menuSettings", "Settings\u2026", &frmMain::ShowSettings, Command::Settings, true},
};

} // namespace

// The menu is rebuilt on each call, so the enabled and visible states match RowCommands at that
// moment. exec blocks until the menu closes, and the menu is destroyed on return.
void ListMenu::show(const QPoint& globalPos)
{
    // The commands of the buttons and the double-click, through the very same slots.
    static constexpr Item kItems[] = {
        {"menuExecute", "Execute", &frmMain::ExecuteSelected, Command::Execute},
        {"menuStop", "Stop", &frmMain::StopAll, Command::Stop, false, &R::canStop, true},
        {"menuOpen", "Open in Browser", &frmMain::OpenSearchPage, Command::Open},
        {"menuEdit", "Edit\u2026", &frmMain::EditSearch, Command::Edit},
        {"menuDelete", "Delete", &frmMain::DeleteSelected, Command::Delete},
        {"menuUndo", "Undo", &frmMain::UndoDelete, Command::Undo, false, &R::canUndo},
        {"menuPaste", "Paste", &frmMain::PasteSearch, Command::Paste},
        {"menuPause", "Pause", &frmMain::PauseSelected, Command::Pause, true, &R::canPause, true},
        {"menuResume", "Resume", &frmMain::ResumeSelected, Command::Resume, false, &R::canResume,
         true},
        {"menuConvert", "Convert to today's site", &frmMain::ConvertSelected, Command::Convert,
         false, &R::canConvert, true},
        {"menuConvertAll", "Convert all to today's site", &frmMain::ConvertAll, Command::ConvertAll,
         false, &R::canConvertAll, true},
        {"menuMarkSeen", "Mark as seen", &frmMain::MarkSeen, Command::MarkSeen, true,
         &R::canMarkSeen},
        {"menuMarkAllSeen", "Mark all as seen", &frmMain::MarkAllSeen, Command::MarkAllSeen, false,
         &R::canMarkAllSeen},
        {"menuHistory", "History\u2026", &frmMain::ShowHistory, Command::History, true},
        {"menuSettings", "Settings\u2026", &frmMain::ShowSettings, Command::Settings},
    };
    QMenu menu(&m_window);
    menu.setObjectName(QStringLiteral("ListMenu"));
    const bool empty = m_list->model()->rowCount() == 0;
    // A span lets one loop walk either table.
    const auto items =
        empty ? std::span<const Item>(kEmptyListItems) : std::span<const Item>(kItems);
    for (const Item& item : items) {
        if (item.startsGroup)
            menu.addSeparator();
        // The text is translated in frmMain's context, the same one the table's strings belong to.
        QAction* action = menu.addAction(frmMain::tr(item.text));
        action->setObjectName(QLatin1String(item.name));
        // The key is shown beside the item; the window's own shortcuts do the work, since an
        // open menu takes no shortcut of the window or of its items.
        action->setShortcuts(keysOf(item.command));
        action->setShortcutVisibleInContextMenu(true);
        // An item with no check is always enabled. hiddenWhenOff decides whether a false check
        // hides the item or only greys it out.
        if (item.enabled) {
            const bool on = (m_window.rowCommands().*item.enabled)();
            if (item.hiddenWhenOff)
                action->setVisible(on);
            else
                action->setEnabled(on);
        }
        connect(action, &QAction::triggered, &m_window, item.slot);
    }
    menu.exec(globalPos);
}

// Returning true consumes the event; returning false leaves it to the view.
bool ListMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list && watched != m_viewport)
        return false;
    bool fromKeyboard = false;
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        // A mouse request is always consumed, even when no menu opens, so the view never handles
        // it itself.
        if (request->reason() == QContextMenuEvent::Mouse) {
            // The row under the pointer, selected first; none there, no menu, unless the list has
            // no row at all.
            const QModelIndex index =
                m_list->indexAt(m_viewport->mapFromGlobal(request->globalPos()));
            if (index.isValid()) {
                m_list->setCurrentIndex(index);
                show(request->globalPos());
            } else if (m_list->model()->rowCount() == 0) {
                show(request->globalPos());
            }
            return true;
        }
        // A context-menu request from any source other than the mouse, such as the Menu key, takes
        // the keyboard path.
        fromKeyboard = true;
    } else if (event->type() == QEvent::KeyPress) {
        // The Menu key comes as a context menu request; Shift+F10 comes as itself.
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Shift alone qualifies, so Ctrl+Shift+F10 passes through to the view.
        fromKeyboard = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    }
    if (!fromKeyboard)
        return false;
    // With no rows there is nothing to anchor the menu to, so it opens at the viewport's top-left
    // corner.
    if (m_list->model()->rowCount() == 0) {
        show(m_viewport->mapToGlobal(QPoint(0, 0)));
        return true;
    }
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        // The column-0 index of the first selected row gives the rectangle the menu opens below,
        // after the row is scrolled into view.
        const QModelIndex index = m_list->model()->index(rows.first().row(), 0);
        m_list->scrollTo(index);
        show(m_viewport->mapToGlobal(m_list->visualRect(index).bottomLeft()));
    }
    // With rows present but none selected, the request is still consumed and no menu opens.
    return true;
}
