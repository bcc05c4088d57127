#pragma once

#include "history/stretch.h"

#include <QAbstractTableModel>
#include <QList>

class HistoryStore;

// The History window's table: one row per stretch of a search address, latest first. Rows come
// from the store a page at a time as the view scrolls to them (canFetchMore/fetchMore), so a
// history of millions of stretches opens as quickly as one of ten.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FromColumn, ToColumn, RunsColumn, ResultColumn, ReasonColumn, ColumnCount };
    // Stretches read from the store at a time.
    static constexpr int PageSize = 200;

    HistoryTableModel(HistoryStore& store, QString address, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The stretches read so far, latest first.
    const QList<Stretch>& stretches() const { return m_stretches; }

    // Reads the latest page afresh.
    void reload();

    // What a run changed.
    struct Update {
        // The stretches that grew or began, oldest first.
        QList<Stretch> changed;
        // The history was read afresh: its file was replaced, or nothing was read before.
        bool reloaded = false;
    };
    // Takes in what runs added since the rows were read: the latest stretch grown, new ones
    // above it.
    Update takeNewRuns();

private:
    HistoryStore& m_store;
    QString m_address;
    QList<Stretch> m_stretches;
    bool m_more = false;
};
