#pragma once

#include "history/historyfile.h"
#include "history/historyseries.h"

#include <QString>
#include <memory>
#include <optional>

// The history summed up by slots of time for the History window's chart, in the table chart (see
// history/chartsums.h). A new stretch is added to it as it is written; a file without the table
// gets it made from its stretches.
class ChartSummary : public HistoryTable {
public:
    explicit ChartSummary(HistoryFile& file);
    ~ChartSummary() override;

    const TableShape& shape() const override;
    bool attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error) override;
    void detach() override;

    // Adds a stretch that began at firstRun (seconds since the epoch) with the count, or none.
    bool add(const QString& address, qint64 firstRun, const std::optional<double>& count,
             QSqlError* error);

    // The address's history for a chart whose buckets are bucketMs wide, oldest first: summed up
    // by the longest slots that fit in a bucket (and then *summarised is set), or every stretch
    // when none does.
    QList<history::ChartPiece> pieces(const QString& address, qint64 bucketMs,
                                      bool* summarised = nullptr);

private:
    // Sums up every stretch of the file, in the order of their runs.
    bool rebuild(QSqlDatabase& db, QSqlError* error);

    HistoryFile& m_file;
    std::unique_ptr<QSqlQuery> m_add;
};
