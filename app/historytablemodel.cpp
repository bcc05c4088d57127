#include "app/historytablemodel.h"

#include "history/historytext.h"

#include <QLocale>
#include <QTimeZone>

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent)
{}

int HistoryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_stretches.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const
{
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

void HistoryTableModel::setStretches(QList<Stretch> stretches)
{
    beginResetModel();
    m_stretches = std::move(stretches);
    endResetModel();
}
