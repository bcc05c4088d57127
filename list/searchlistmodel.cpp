/*
 * Serves the saved searches to Qt views as a three-column table. data passes rowData's strings for
 * the display, tooltip and accessible-description roles through shownText. rowData picks a value
 * by role and column, and it asks the bold, paused and tooltip functions that the caller set each
 * time a view requests the value. The mutators wrap each change to m_rows in Qt's begin/end insert
 * or remove calls, or emit dataChanged, so attached views stay in step with the rows.
 */
#include "list/searchlistmodel.h"

SearchListModel::SearchListModel(QObject* parent) : QAbstractTableModel(parent)
{}

int SearchListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SearchListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SearchListModel::shownText(const QString& text)
{
    if (text.size() <= ShownLength)
        return text;
    // A character made of two code units is shown whole or not at all.
    qsizetype cut = ShownLength;
    // With a cut at 1000, a text whose unit at index 999 is a high surrogate keeps 999 units plus
    // the ellipsis, so the surrogate pair at 999 and 1000 is dropped as a whole.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.first(cut) + u'\u2026';
}

QVariant SearchListModel::data(const QModelIndex& index, int role) const
{
    // Laying out or painting a text of megabytes would stall the window; the list shows its
    // start.
    QVariant value = rowData(index, role);
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole ||
         role == Qt::AccessibleDescriptionRole) &&
        value.typeId() == QMetaType::QString)
        return shownText(value.toString());
    return value;
}

QVariant SearchListModel::rowData(const QModelIndex& index, int role) const
{
    // An index that is out of range or belongs to another model gives an empty value, so m_rows.at
    // below always gets a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const SavedSearch& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return r.name;
        case LastSearchColumn:
            return r.lastRun;
        case ResultColumn:
            return r.result;
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == NameColumn) {
            // A RowIcon value of 1 picks m_images[0]. A value below 1, or one beyond the images
            // set, shows no icon.
            const int image = int(r.icon) - 1;
            if (image >= 0 && image < m_images.size())
                return m_images.at(image);
        }
        break;
    case Qt::FontRole:
        // Only the weight: the rest is the view's own font.
        if (index.column() == NameColumn && m_bold && m_bold(r)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    case Qt::ForegroundRole:
        if (index.column() == NameColumn && m_paused && m_paused(r))
            return pausedColour();
        break;
    case Qt::TextAlignmentRole:
        return index.column() == LastSearchColumn ? int(Qt::AlignCenter)
                                                  : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::AccessibleTextRole:
        // A screen reader would read an empty cell as nothing at all.
        if (index.column() == ResultColumn && r.result.isEmpty())
            return tr("no result");
        break;
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // The row's run history; a text of the cell's own, should it get one, goes before it.
        // What the pointer shows in the tooltip, a screen reader reads as the description.
        QString text = m_toolTip ? m_toolTip(r) : QString();
        // A paused row's text starts with a line of its own, so "ran 3 times" becomes "paused\nran
        // 3 times".
        if (m_paused && m_paused(r))
            text = text.isEmpty() ? QStringLiteral("paused") : QStringLiteral("paused\n") + text;
        if (!text.isEmpty())
            return text;
        break;
    }
    }
    return {};
}

QVariant SearchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Search Name");
        case LastSearchColumn:
            return tr("Last Search");
        case ResultColumn:
            return tr("Result");
        }
    } else if (role == Qt::TextAlignmentRole) {
        return section == LastSearchColumn ? int(Qt::AlignCenter)
                                           : int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

void SearchListModel::setImageList(const QList<QIcon>& images)
{
    m_images = images;
    // With no rows, rowCount() - 1 would be -1 and give an invalid index.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, NameColumn), index(rowCount() - 1, NameColumn),
                         {Qt::DecorationRole});
}

void SearchListModel::setToolTipSource(std::function<QString(const SavedSearch&)> source)
{
    m_toolTip = std::move(source);
}

void SearchListModel::setBoldSource(std::function<bool(const SavedSearch&)> source)
{
    m_bold = std::move(source);
}

void SearchListModel::boldChanged(int index)
{
    emit dataChanged(this->index(index, NameColumn), this->index(index, NameColumn),
                     {Qt::FontRole});
}

void SearchListModel::setPausedSource(std::function<bool(const SavedSearch&)> source)
{
    m_paused = std::move(source);
}

void SearchListModel::pausedChanged(int index)
{
    // Every column is refreshed because the tooltip comes from the row and shows on every cell,
    // even though the colour is only on the name.
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1),
                     {Qt::ForegroundRole, Qt::ToolTipRole});
}

void SearchListModel::appendRows(QList<SavedSearch> rows)
{
    if (rows.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    // An empty list takes the new rows whole instead of copying them in.
    if (m_rows.isEmpty())
        m_rows = std::move(rows);
    else
        m_rows.append(rows);
    endInsertRows();
}

void SearchListModel::replaceRow(int index, const SavedSearch& row)
{
    // The index must be an existing row; the whole row is refreshed because any field may differ.
    m_rows[index] = row;
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

void SearchListModel::removeRowAt(int index)
{
    // The index must be an existing row.
    beginRemoveRows({}, index, index);
    m_rows.removeAt(index);
    endRemoveRows();
}

void SearchListModel::insertRowAt(int index, const SavedSearch& row)
{
    // The index may run from 0 to rowCount(); rowCount() adds the row at the end.
    beginInsertRows({}, index, index);
    m_rows.insert(index, row);
    endInsertRows();
}
