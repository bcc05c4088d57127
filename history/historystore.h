#pragma once

#include "history/historyseries.h"
#include "history/seen.h"
#include "history/stretch.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class QSqlError;
class QSqlQuery;

// The run history of every search in one SQLite file, history.sqlite beside the search list:
//
//     CREATE TABLE outcomes (id INTEGER PRIMARY KEY, address TEXT NOT NULL, name TEXT NOT NULL,
//                            first_run TEXT NOT NULL, last_run TEXT NOT NULL,
//                            runs INTEGER NOT NULL, result TEXT NOT NULL, http_status INTEGER,
//                            reason TEXT NOT NULL);
//     CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC NOT NULL, at TEXT NOT NULL);
//
// one row per stretch of equal outcomes of a search address, and the count that the user last saw
// of each address. A third table, chart, sums the stretches up by slots of time for the History
// window's chart; it is rebuilt from outcomes when missing.
//
// The history is a convenience: a file that can't be opened or written costs one line in the log
// and nothing else, so a run never waits on it or fails through it. Nothing waits on a lock either:
// a read that finds the file locked by another program answers at once without history, and a
// write that finds it locked is kept and written with the next one. A file that holds a trigger or
// a view, which would run code of another's at every write, is set aside as a damaged one is. The
// file is opened when first needed; reading never creates it.
class HistoryStore {
public:
    // The time of a run, in UTC; the current time unless a test fixes it.
    using Clock = std::function<QDateTime()>;

    explicit HistoryStore(QString path, Clock clock = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    QString path() const { return m_path; }
    // A store switched off records and reads nothing, quietly (the benchmarks weigh runs with and
    // without it).
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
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
    struct Extent {
        QDateTime earliest;
        Stretch latest;
    };
    std::optional<Extent> extent(const QString& address);

    // Slot lengths of the chart table's levels, 1 to SummaryLevels, in seconds.
    static constexpr int SummaryLevels = 3;
    static qint64 slotSeconds(int level);
    // The address's history for a chart whose buckets are bucketMs wide, oldest first: summed up
    // by the longest slots that fit in a bucket (and then *summarised is set), or every stretch
    // when none does.
    QList<history::ChartPiece> chartPieces(const QString& address, qint64 bucketMs,
                                           bool* summarised = nullptr);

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

private:
    enum class Trouble { None, Busy, Damaged, Foreign, Failed };
    // A run or a seen count on its way to the file.
    struct Write {
        enum Kind { Run, SetSeen } kind = Run;
        QString address;
        QString name;
        FetchOutcome outcome;
        double count = 0;
        QDateTime at;
    };

    Trouble open();
    // What the error means for the file, kept in *error.
    static Trouble troubleOf(const QSqlError& e, QSqlError* error);
    Trouble setUp(QSqlError* error);
    Trouble checkSchema(QSqlError* error);
    bool prepareStatements(QSqlError* error);
    bool rebuildSummary(QSqlError* error);
    bool queue(Write write);
    bool flush();
    Trouble writeWaiting(QSqlError* error);
    bool writeOne(const Write& write, QSqlError* error);
    bool writeRun(const Write& run, QSqlError* error);
    bool summarise(const QString& address, qint64 firstRun, const std::optional<double>& count,
                   QSqlError* error);
    void rollBack();
    // Opens the file for reading: false when there is none or it can't be read now.
    bool readable();
    // The address's stretches that the rest of the query (after "WHERE address = ?") picks,
    // with its values bound in order.
    QList<Stretch> readStretches(const QString& address, const QString& rest,
                                 const QVariantList& values);
    // A read that failed: a damaged file goes aside; the rest is told once. The query is let go
    // first.
    void readFailed(QSqlQuery& q);
    void close();
    // Closes the file, puts it aside under a name of its own and says so; false when it stays.
    bool moveAside(Trouble why, const QSqlError& error);
    // One line in the log for each trouble; the same trouble again, run after run, adds nothing.
    void fail(const QString& what, const QSqlError& error);
    void tellBusy(const QSqlError& error);
    // A file removed while open is let go, so that the next run starts a new one.
    void noticeRemoval();

    QString m_path;
    QString m_connection;
    Clock m_clock;
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_latest;
    std::unique_ptr<QSqlQuery> m_grow;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_summarise;
    std::unique_ptr<QSqlQuery> m_firstSeen;
    std::unique_ptr<QSqlQuery> m_setSeen;
    std::unique_ptr<QSqlQuery> m_schemaVersion;
    qint64 m_knownSchema = -1;
    bool m_enabled = true;
    int m_batchDepth = 0;
    bool m_inTransaction = false;
    // Writes waiting for the file, and those written in the open transaction, oldest first.
    QList<Write> m_waiting;
    QList<Write> m_uncommitted;
    // Addresses known to have a seen count in the file.
    QSet<QString> m_seenKnown;
    QSet<QString> m_told;
    QTimer m_commitTimer;
};
