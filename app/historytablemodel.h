#pragma once

#include "history/stretch.h"

#include <QAbstractTableModel>
#include <QList>

// The History window's table: one row per stretch, latest first.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FromColumn, ToColumn, RunsColumn, ResultColumn, ReasonColumn, ColumnCount };

    explicit HistoryTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const QList<Stretch>& stretches() const { return m_stretches; }
    void setStretches(QList<Stretch> stretches);

private:
    QList<Stretch> m_stretches;
};
