#pragma once

#include "history/historyfile.h"
#include "history/historyseries.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class QThread;

// The history summed up by slots of time for the History window's chart, in the table chart (see
// history/chartsums.h). A new stretch is added to it as it is written. A history written
// before the table existed gets it built in the background once a chart is wanted: meanwhile
// runs are written as ever and the build takes them in, and reads that need the sums come back
// empty until ready() says that they are there.
class ChartSummary : public QObject, public HistoryTable {
    Q_OBJECT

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

    // Builds the table in the background where the file lacks it, now or once it is opened.
    void want();
    // Whether the table is being built, so that reads that need it wait for ready().
    bool coming() const;
    // Whether a build of this program's own may hold the file's write lock.
    bool building() const { return m_thread != nullptr; }

signals:
    // The table is there to read, or can't be built and the pieces come from every stretch.
    void ready();

private:
    enum class State { Closed, Ready, Missing };
    void startBuild();
    void stopBuild();
    void built(int generation, bool done, const QString& error);

    HistoryFile& m_file;
    std::unique_ptr<QSqlQuery> m_add;
    State m_state = State::Closed;
    bool m_wanted = false;
    bool m_failed = false;
    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // Told apart the builds whose end is still on its way.
    int m_generation = 0;
};
