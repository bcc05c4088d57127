#pragma once

#include "list/savedsearch.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <functional>

// The rows of the main window's list: name, last run and result as the three columns, the row's
// icon beside the name. The address is kept with the row and not shown. An empty result reads
// "no result" to a screen reader.
class SearchListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, LastSearchColumn, ResultColumn, ColumnCount };

    // The most characters of a text that the list shows; a longer one is cut there and ends in
    // "…". The row keeps its text whole.
    static constexpr qsizetype ShownLength = 1000;
    static QString shownText(const QString& text);

    explicit SearchListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The three row images, shown for RowIcon 1, 2 and 3.
    void setImageList(const QList<QIcon>& images);
    // What a row's cells say in their tooltip besides any text of their own (the run history),
    // and as their accessible description.
    void setToolTipSource(std::function<QString(const SavedSearch&)> source);
    // Which rows show their name in bold, asked at every paint (so the answer is best kept at
    // hand); nothing else of the row changes.
    void setBoldSource(std::function<bool(const SavedSearch&)> source);
    // The bold source's answer for the row may have changed.
    void boldChanged(int index);
    // Which rows are paused, asked at every paint as the bold source is: their names are greyed
    // and their tooltips begin with "paused".
    void setPausedSource(std::function<bool(const SavedSearch&)> source);
    // The paused source's answer for the row may have changed.
    void pausedChanged(int index);
    // Readable still: 4.6:1 on the list's #EEEEFF.
    static QColor pausedColour() { return QColor(0x6A, 0x6A, 0x7A); }

    const QList<SavedSearch>& rows() const { return m_rows; }
    const SavedSearch& row(int index) const { return m_rows.at(index); }
    void appendRows(QList<SavedSearch> rows);
    void append(const SavedSearch& row) { appendRows({row}); }
    void replaceRow(int index, const SavedSearch& row);
    void removeRowAt(int index);
    // Puts the row in at index, the rows from there on moving down one.
    void insertRowAt(int index, const SavedSearch& row);

private:
    QVariant rowData(const QModelIndex& index, int role) const;

    QList<SavedSearch> m_rows;
    QList<QIcon> m_images;
    std::function<QString(const SavedSearch&)> m_toolTip;
    std::function<bool(const SavedSearch&)> m_bold;
    std::function<bool(const SavedSearch&)> m_paused;
};
