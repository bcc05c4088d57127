#pragma once

#include "history/historyfile.h"
#include "history/stretch.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

// The stretches of equal outcomes of every search address, in the table outcomes:
//
//     CREATE TABLE outcomes (id INTEGER PRIMARY KEY, address TEXT NOT NULL, name TEXT NOT NULL,
//                            first_run TEXT NOT NULL, last_run TEXT NOT NULL,
//                            runs INTEGER NOT NULL, result TEXT NOT NULL, http_status INTEGER,
//                            reason TEXT NOT NULL);
//
// one row per stretch, in the order of their runs. Reads that find the file unreadable answer
// without history.
class StretchStore : public HistoryTable {
public:
    explicit StretchStore(HistoryFile& file);
    ~StretchStore() override;

    const TableShape& shape() const override;
    bool attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error) override;
    void detach() override;

    // Writes one run at its time: the latest stretch of the address grows when the outcome equals
    // its own, else a new stretch begins (and *began is set). False, with the error, when it could
    // not be written.
    bool write(const QString& address, const QString& name, const FetchOutcome& outcome,
               const QDateTime& at, bool* began, QSqlError* error);

    // The address's stretches, latest first: at most limit of them when limit is not negative,
    // and only those older than the stretch with id before when before is above 0.
    QList<Stretch> stretches(const QString& address, int limit = -1, qint64 before = 0);
    // The address's stretch with id from and every later one, latest first.
    QList<Stretch> stretchesSince(const QString& address, qint64 from);

    // When the address first ran, and its latest stretch.
    struct Extent {
        QDateTime earliest;
        Stretch latest;
    };
    std::optional<Extent> extent(const QString& address);
    // The address's latest outcome that is a count.
    std::optional<double> latestCount(const QString& address);

private:
    // The address's stretches that the rest of the query (after "WHERE address = ?") picks,
    // with its values bound in order.
    QList<Stretch> readStretches(const QString& address, const QString& rest,
                                 const QVariantList& values);

    HistoryFile& m_file;
    std::unique_ptr<QSqlQuery> m_latest;
    std::unique_ptr<QSqlQuery> m_grow;
    std::unique_ptr<QSqlQuery> m_insert;
};
