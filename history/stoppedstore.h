#pragma once

#include "history/historyfile.h"
#include "history/stopped.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// The search addresses that the user has been told have stopped working, in the table stopped:
//
//     CREATE TABLE stopped (address TEXT PRIMARY KEY, since TEXT NOT NULL, reason TEXT NOT NULL);
//
// An address leaves it when a run of it works again.
class StoppedStore : public HistoryTable {
public:
    explicit StoppedStore(HistoryFile& file);
    ~StoppedStore() override;

    const TableShape& shape() const override;
    bool attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error) override;
    void detach() override;

    // Notes that the address has stopped working; false, with the error, when it could not be.
    bool set(const QString& address, const history::Stopped& stopped, QSqlError* error);
    // The address works again.
    bool clear(const QString& address, QSqlError* error);
    // Whether the address is noted as stopped, as the file has it.
    std::optional<history::Stopped> stopped(const QString& address);
    // Every address noted as stopped.
    QSet<QString> addresses();

private:
    HistoryFile& m_file;
    std::unique_ptr<QSqlQuery> m_set;
    std::unique_ptr<QSqlQuery> m_clear;
};
