#pragma once

#include "history/chartsummary.h"
#include "history/historyfile.h"
#include "history/historyseries.h"
#include "history/pausedstore.h"
#include "history/seen.h"
#include "history/seenstore.h"
#include "history/stopped.h"
#include "history/stoppedstore.h"
#include "history/stretch.h"
#include "history/stretchstore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// The run history of every search in one SQLite file, history.sqlite beside the search list: the
// stretches of equal outcomes of each search address (StretchStore, the table outcomes), the
// count that the user last saw of each (SeenStore, seen), the searches told to have stopped
// working (StoppedStore, stopped), the addresses the user paused (PausedStore, paused) and the
// chart's sums by slots of time (ChartSummary, chart), over the one connection of a HistoryFile.
// This is what the windows and the runs use; it keeps the writes that wait for the file and writes
// runs in batches.
//
// The history is a convenience: a file that can't be opened or written costs one line in the log
// and a notice in the windows, and nothing else, so a run never waits on it or fails through it.
// Nothing waits on a lock either: a read that finds the file locked by another program answers at
// once without history, and a write that finds it locked is kept and written with the next one.
class HistoryStore : public QObject {
    Q_OBJECT

public:
    // The time of a run, in UTC; the current time unless a test fixes it.
    using Clock = std::function<QDateTime()>;

    explicit HistoryStore(QString path, Clock clock = {});
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    QString path() const { return m_file.path(); }
    // A store switched off records and reads nothing, quietly (the benchmarks weigh runs with and
    // without it).
    void setEnabled(bool on);
    bool isEnabled() const { return m_file.isEnabled(); }
    void setClock(Clock clock);
    QDateTime now() const;

    // Adds one run of the search at the clock's time: the latest stretch of the address grows
    // when the outcome equals its own, else a new stretch begins. A search's first count becomes
    // its seen count. False when the run could not be written now (kept for the next write when
    // the file is locked, else lost).
    bool record(const QString& address, const QString& name, const FetchOutcome& outcome);

    // The address's stretches, latest first: at most limit of them when limit is not negative,
    // and only those older than the stretch with id before when before is above 0.
    QList<Stretch> stretches(const QString& address, int limit = -1, qint64 before = 0);
    // The address's stretch with id from and every later one, latest first.
    QList<Stretch> stretchesSince(const QString& address, qint64 from);

    // When the address first ran, and its latest stretch; nothing without history.
    using Extent = StretchStore::Extent;
    std::optional<Extent> extent(const QString& address);

    // Slot lengths of the chart table's levels, 1 to SummaryLevels, in seconds.
    static constexpr int SummaryLevels = 3;
    static qint64 slotSeconds(int level);
    // The address's history for a chart whose buckets are bucketMs wide, oldest first: summed up
    // by the longest slots that fit in a bucket (and then *summarised is set), or every stretch
    // when none does. Nothing while chartComing() when the sums are needed.
    QList<history::ChartPiece> chartPieces(const QString& address, qint64 bucketMs,
                                           bool* summarised = nullptr);
    // Sums up a history that has no sums yet (one written by an earlier version), in the
    // background; a chart read asks for it too. Until chartReady(), chartComing() is true.
    void prepareChart();
    bool chartComing() const { return m_chart.coming(); }

    // The count the user last saw of the address, and when; nothing when never seen.
    std::optional<history::Seen> seen(const QString& address);
    // Sets the seen count at the clock's time. False when it could not be written now (kept for
    // the next write when the file is locked).
    bool setSeen(const QString& address, double count);
    // Sets the seen count to the address's latest count; false without one.
    bool markSeen(const QString& address);
    // The address's latest outcome that is a count.
    std::optional<double> latestCount(const QString& address);
    // Whether the address has more items than when seen, and how many.
    std::optional<history::NewSince> newSince(const QString& address);

    // Whether the address has stopped working, as the user was told, and since when.
    std::optional<history::Stopped> stopped(const QString& address);
    // Every address that has stopped working.
    QSet<QString> stoppedAddresses();
    // Whether a search stopped working, before its latest run and after it.
    struct Working {
        std::optional<history::Stopped> before;
        std::optional<history::Stopped> after;
    };
    // After a run of the address was recorded: a failure may make it stop working, by the rule
    // of history/stopped.h, and a run that worked clears that.
    Working noteWorking(const QString& address, const FetchOutcome& outcome);

    // Pauses or resumes the address at the clock's time. False when it could not be written now
    // (kept for the next write when the file is locked).
    bool setPaused(const QString& address, bool paused);
    // Whether the address is paused; not without history.
    bool isPaused(const QString& address);

    // The address's whole history becomes the other address's, as the same search's: its
    // stretches, chart sums, seen count, pause and stopped working. Where the other address has
    // a seen count, pause or stopped working of its own, or chart sums of the same time slot,
    // those stay. False when it could not
    // be written now (kept for the next write when the file is locked).
    bool moveAddress(const QString& from, const QString& to);

    // What the windows tell of the history: a file set aside in this session, and why runs are not
    // being written now; empty while all is well.
    QString notice() const { return m_file.notice(); }

    // Between begin and end, runs are written in one transaction, committed at the end and at
    // least every commit interval while it lasts. Batches nest.
    void beginBatch();
    void endBatch();
    class Batch {
    public:
        explicit Batch(HistoryStore& store) : m_store(store) { m_store.beginBatch(); }
        ~Batch() { m_store.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        HistoryStore& m_store;
    };
    void setCommitInterval(int ms) { m_commitTimer.setInterval(ms); }
    // Writes the runs of an unfinished batch to the file now.
    void commit();

    // How many runs and seen counts wait for the file to be free of another program's lock.
    qsizetype waiting() const { return m_waiting.size() + m_uncommitted.size(); }

signals:
    // The chart's sums are there after chartComing().
    void chartReady();
    void noticeChanged();

private:
    using Trouble = HistoryFile::Trouble;
    // A run or a seen count on its way to the file.
    struct Write {
        enum Kind { Run, SetSeen, SetStopped, ClearStopped, Pause, Resume, Move } kind = Run;
        QString address;
        // The search's name; for a Move, the address its history goes to.
        QString name;
        FetchOutcome outcome;
        double count = 0;
        QDateTime at;
        history::Stopped stopped;
    };

    bool queue(Write write);
    bool flush();
    Trouble writeWaiting(QSqlError* error);
    bool writeOne(const Write& write, QSqlError* error);
    bool move(const QString& from, const QString& to, QSqlError* error);
    // Ends the batch's transaction without its writes, which wait again, first.
    void rollBack();
    // The transaction went with the file.
    void letGo();

    Clock m_clock;
    HistoryFile m_file;
    StretchStore m_stretches;
    SeenStore m_seen;
    StoppedStore m_stopped;
    PausedStore m_paused;
    ChartSummary m_chart;
    int m_batchDepth = 0;
    // A batch's transaction is open.
    bool m_inTransaction = false;
    // Writes waiting for the file, and those written in the open transaction, oldest first.
    QList<Write> m_waiting;
    QList<Write> m_uncommitted;
    QTimer m_commitTimer;
};
