#pragma once

#include "history/historyfile.h"
#include "history/seen.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// The count the user last saw of each search address, in the table seen:
//
//     CREATE TABLE seen (address TEXT PRIMARY KEY, count NUMERIC NOT NULL, at TEXT NOT NULL);
class SeenStore : public HistoryTable {
public:
    explicit SeenStore(HistoryFile& file);
    ~SeenStore() override;

    const TableShape& shape() const override;
    bool attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error) override;
    void detach() override;

    // Sets the address's seen count at that time; false, with the error, when it could not be.
    bool set(const QString& address, double count, const QDateTime& at, QSqlError* error);
    // A search's first count becomes its seen count: writes it when the result is a count and the
    // address has none yet.
    bool noteRun(const QString& address, const QString& result, const QDateTime& at,
                 QSqlError* error);
    // The count the user last saw of the address, and when, as the file has it.
    std::optional<history::Seen> seen(const QString& address);
    // The address's seen count has left the file by other means.
    void forget(const QString& address) { m_known.remove(address); }

private:
    HistoryFile& m_file;
    std::unique_ptr<QSqlQuery> m_first;
    std::unique_ptr<QSqlQuery> m_set;
    // Addresses known to have a seen count in the file.
    QSet<QString> m_known;
};
