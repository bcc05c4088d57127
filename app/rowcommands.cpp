/*
 * Acts on the list's selected row through the model and the Watcher, which keys pause, new items
 * and history by a search's address. Each command first finds the selection with selectedRow and
 * does nothing when there is none, and the can-queries answer the same question without acting,
 * for enabling menu items. Deleted rows stack in m_deleted for undo, and conversion rewrites
 * addresses in place and moves their history along.
 */
#include "app/rowcommands.h"

#include "editor/conversion.h"
#include "editor/pastedsearch.h"
#include "list/searchlistmodel.h"
#include "watch/watcher.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

RowCommands::RowCommands(QTreeView* list, SearchListModel& model, Watcher& watcher)
    : m_list(list), m_model(model), m_watcher(watcher)
{
    // The model asks this lambda whether a row is paused; it captures this, so the destructor
    // clears it before RowCommands goes.
    m_model.setPausedSource(
        [this](const SavedSearch& row) { return m_watcher.isPaused(row.address); });
}

RowCommands::~RowCommands()
{
    m_model.setPausedSource({});
}

QPersistentModelIndex RowCommands::selectedRow() const
{
    // With several rows selected, the first one returned is the one acted on.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(rows.first());
}

void RowCommands::deleteSelected()
{
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid())
        return;
    // The row's place and a copy of its search are kept before removal, since the model no longer
    // holds it afterwards.
    m_deleted.emplace_back(row.row(), m_model.row(row.row()));
    m_model.removeRowAt(row.row());
}

void RowCommands::undoDelete()
{
    if (m_deleted.empty())
        return;
    auto [at, search] = std::move(m_deleted.back());
    m_deleted.pop_back();
    // Example: a search deleted from row 7, when the list now has 5 rows, goes back at 5, the end.
    at = std::min(at, m_model.rowCount());
    m_model.insertRowAt(at, search);
    m_list->setCurrentIndex(m_model.index(at, 0));
    m_list->scrollTo(m_model.index(at, 0));
}

std::optional<bool> RowCommands::selectedPaused() const
{
    const QPersistentModelIndex row = selectedRow();
    if (!row.isValid())
        return std::nullopt;
    return m_watcher.isPaused(m_model.row(row.row()).address);
}

void RowCommands::pauseSelected()
{
    // An empty optional equals neither false nor true, so with no selection nothing changes.
    if (selectedPaused() == false)
        m_watcher.setPaused(m_model.row(selectedRow().row()).address, true);
}

void RowCommands::resumeSelected()
{
    if (selectedPaused() == true)
        m_watcher.setPaused(m_model.row(selectedRow().row()).address, false);
}

void RowCommands::togglePaused()
{
    if (const std::optional<bool> paused = selectedPaused())
        m_watcher.setPaused(m_model.row(selectedRow().row()).address, !*paused);
}

bool RowCommands::canPause() const
{
    return selectedPaused() == false;
}

bool RowCommands::canResume() const
{
    return selectedPaused() == true;
}

void RowCommands::stop()
{
    m_watcher.stop();
}

bool RowCommands::canStop() const
{
    return m_watcher.isRunningAll();
}

bool RowCommands::canMarkSeen() const
{
    const QPersistentModelIndex row = selectedRow();
    return row.isValid() && m_watcher.isNew(m_model.row(row.row()).address);
}

bool RowCommands::canMarkAllSeen() const
{
    const QList<SavedSearch>& rows = m_model.rows();
    return std::any_of(rows.begin(), rows.end(),
                       [this](const SavedSearch& row) { return m_watcher.isNew(row.address); });
}

void RowCommands::convert(int row, ConversionReport& report)
{
    SavedSearch search = m_model.row(row);
    const Conversion conversion = convertToToday(search.name, search.address);
    // A search already in today's form is neither changed nor named in the report.
    if (conversion.alreadyToday)
        return;
    if (conversion.address.isEmpty()) {
        report.kept << search.name + QStringLiteral(": ") + conversion.problem;
        return;
    }
    const QString from = search.address;
    search.address = conversion.address;
    m_model.replaceRow(row, search);
    // The history is keyed by address, so it moves from the old address to the new one once the
    // row is replaced.
    m_watcher.moveHistory(from, search.address);
    report.converted << search.name;
}

RowCommands::ConversionReport RowCommands::convertSelected()
{
    ConversionReport report;
    if (const QPersistentModelIndex row = selectedRow(); row.isValid())
        convert(row.row(), report);
    return report;
}

RowCommands::ConversionReport RowCommands::convertAll()
{
    ConversionReport report;
    for (int i = 0; i < m_model.rowCount(); ++i)
        convert(i, report);
    return report;
}

bool RowCommands::canConvert() const
{
    const QPersistentModelIndex row = selectedRow();
    return row.isValid() && isClassicAddress(m_model.row(row.row()).address);
}

bool RowCommands::canConvertAll() const
{
    for (int i = 0; i < m_model.rowCount(); ++i) {
        if (isClassicAddress(m_model.row(i).address))
            return true;
    }
    return false;
}
