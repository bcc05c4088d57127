/*
 * Shows one search address's stretches as table rows, latest first, read from the store a page at
 * a time. reload reads the first page; fetchMore appends the page that follows the last row's id;
 * takeNewRuns merges the stretches that runs added above the top row. fetchMore does nothing while
 * no rows have been read, so the first page must come from reload or takeNewRuns.
 */
#include "app/historytablemodel.h"

#include "history/historystore.h"
#include "history/historytext.h"

#include <QLocale>
#include <QTimeZone>

HistoryTableModel::HistoryTableModel(HistoryStore& store, QString address, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_address(std::move(address))
{}

int HistoryTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: child indices have no rows.
    return parent.isValid() ? 0 : int(m_stretches.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects indices outside the rows read so far, so the at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Stretch& s = m_stretches.at(index.row());
    if (role == Qt::DisplayRole) {
        const QLocale locale;
        switch (index.column()) {
        case FromColumn:
            return history::momentText(s.firstRun, locale, QTimeZone::systemTimeZone());
        case ToColumn:
            return history::momentText(s.lastRun, locale, QTimeZone::systemTimeZone());
        case RunsColumn:
            return locale.toString(s.runs);
        case ResultColumn:
            return s.outcome.result;
        case ReasonColumn:
            return s.outcome.reason;
        }
    } else if (role == Qt::TextAlignmentRole) {
        // Only the Runs count is right-aligned, as a number.
        return index.column() == RunsColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FromColumn:
        return tr("From");
    case ToColumn:
        return tr("To");
    case RunsColumn:
        return tr("Runs");
    case ResultColumn:
        return tr("Result");
    case ReasonColumn:
        return tr("Reason");
    }
    return {};
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_more;
}

void HistoryTableModel::fetchMore(const QModelIndex& parent)
{
    // The next page starts after the last row's id, so with no rows there is nothing to page from.
    if (parent.isValid() || !m_more || m_stretches.isEmpty())
        return;
    // One more than a page says whether there is a page after it.
    QList<Stretch> page = m_store.stretches(m_address, PageSize + 1, m_stretches.last().id);
    // A file that can't be read now: the rows stay as they are.
    if (page.isEmpty()) {
        m_more = false;
        return;
    }
    // Of 201 stretches read, the 201st only proves another page exists and is dropped; 150 read
    // means this was the last page.
    m_more = page.size() > PageSize;
    if (m_more)
        page.removeLast();
    const int first = int(m_stretches.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    m_stretches += page;
    endInsertRows();
}

void HistoryTableModel::reload()
{
    beginResetModel();
    m_stretches = m_store.stretches(m_address, PageSize + 1);
    m_more = m_stretches.size() > PageSize;
    if (m_more)
        m_stretches.removeLast();
    endResetModel();
}

HistoryTableModel::Update HistoryTableModel::takeNewRuns()
{
    Update update;
    // Nothing read yet, so the latest page is read whole instead of merged.
    if (m_stretches.isEmpty()) {
        reload();
        update.reloaded = true;
        return update;
    }
    const Stretch& known = m_stretches.first();
    QList<Stretch> since = m_store.stretchesSince(m_address, known.id);
    if (since.isEmpty()) {
        // Either the file can't be read now (keep what is shown), or it was replaced by one whose
        // ids start again below ours.
        const QList<Stretch> latest = m_store.stretches(m_address, 1);
        if (!latest.isEmpty() && latest.first().id < known.id) {
            reload();
            update.reloaded = true;
        }
        return update;
    }
    // The store's list runs latest first and ends with the known top stretch. If that last entry
    // has another id or first run, the top row no longer matches the store, so everything is read
    // again.
    if (since.last().id != known.id || since.last().firstRun != known.firstRun) {
        reload();
        update.reloaded = true;
        return update;
    }
    // The top stretch may have grown since it was read (more runs, a later To), so its row is
    // replaced and repainted.
    m_stretches.first() = since.last();
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
    // For example, three stretches since the known one means two new rows are inserted at rows 0
    // and 1, above the grown one.
    const qsizetype added = since.size() - 1;
    if (added > 0) {
        beginInsertRows({}, 0, int(added) - 1);
        m_stretches = since.first(added) + m_stretches;
        endInsertRows();
    }
    update.changed.reserve(since.size());
    // Walked backwards so that changed lists the stretches oldest first.
    for (auto s = since.crbegin(); s != since.crend(); ++s)
        update.changed << *s;
    return update;
}
