#pragma once

#include "history/stretch.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;

// The run history of every search in one SQLite file, history.sqlite beside the search list:
//
//     CREATE TABLE outcomes (id INTEGER PRIMARY KEY, address TEXT NOT NULL, name TEXT NOT NULL,
//                            first_run TEXT NOT NULL, last_run TEXT NOT NULL,
//                            runs INTEGER NOT NULL, result TEXT NOT NULL, http_status INTEGER,
//                            reason TEXT NOT NULL);
//
// one row per stretch of equal outcomes of a search address. The history is a convenience: a file
// that can't be opened or written costs one line in the log and nothing else, so a run never
// waits on it or fails through it. The file is opened when first needed; reading never creates it.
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
    // when the outcome equals its own, else a new stretch begins. False when the history could
    // not be written.
    bool record(const QString& address, const QString& name, const FetchOutcome& outcome);

    // The address's stretches, latest first; at most limit of them when limit is not negative.
    QList<Stretch> stretches(const QString& address, int limit = -1);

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

private:
    bool open();
    void close();
    bool setUp(QSqlError* error);
    bool write(const QString& address, const QString& name, const FetchOutcome& outcome,
               const QDateTime& at, QSqlError* error);
    // Closes the file, puts it aside under a name of its own and says so; false when it stays.
    bool moveAside(const QSqlError& error);
    // One line in the log for each trouble; the same trouble again, run after run, adds nothing.
    void fail(const QString& what, const QSqlError& error);
    // A file removed while open is let go, so that the next run starts a new one.
    void noticeRemoval();

    QString m_path;
    QString m_connection;
    Clock m_clock;
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_latest;
    std::unique_ptr<QSqlQuery> m_grow;
    std::unique_ptr<QSqlQuery> m_insert;
    bool m_enabled = true;
    int m_batchDepth = 0;
    bool m_inTransaction = false;
    QSet<QString> m_told;
    QTimer m_commitTimer;
};
