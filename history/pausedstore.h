#pragma once

#include "history/historyfile.h"

#include <QDateTime>
#include <QString>
#include <memory>

// The search addresses the user paused, in the table paused:
//
//     CREATE TABLE paused (address TEXT PRIMARY KEY, at TEXT NOT NULL);
//
// Kept by address, as the seen counts are: every search with the address is paused, and one whose
// address changes is not. The table is made with the first pause, so that a history where nothing
// was ever paused stays as earlier versions left it.
class PausedStore : public HistoryTable {
public:
    explicit PausedStore(HistoryFile& file);
    ~PausedStore() override;

    const TableShape& shape() const override;
    bool attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error) override;
    void detach() override;

    // Pauses the address from that time on (an address paused already keeps its time), or
    // resumes it; false, with the error, when it could not be written.
    bool set(const QString& address, bool paused, const QDateTime& at, QSqlError* error);
    // Whether the address is paused, as the file has it; not when the file can't be read.
    bool paused(const QString& address);

private:
    // The statements, on a file that has the table.
    bool prepare(QSqlDatabase& db, QSqlError* error);

    HistoryFile& m_file;
    std::unique_ptr<QSqlQuery> m_pause;
    std::unique_ptr<QSqlQuery> m_resume;
};
