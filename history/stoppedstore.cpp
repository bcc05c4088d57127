/*
 * Records which addresses the user has been told stopped working, in the stopped table, with the
 * time their failures began and the reason. attach creates the table if it is missing and prepares
 * an upsert and a delete that set and clear reuse; detach drops them. stopped and addresses build
 * fresh queries. They answer with nothing when the file is unreadable, and they hand query
 * failures to the file.
 */
#include "history/stoppedstore.h"

#include "history/filetime.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

StoppedStore::StoppedStore(HistoryFile& file) : m_file(file)
{
    m_file.addTable(*this);
}

StoppedStore::~StoppedStore()
{
    m_file.removeTable(*this);
}

const TableShape& StoppedStore::shape() const
{
    static const TableShape stopped{
        QStringLiteral("stopped"),
        QStringLiteral("CREATE TABLE stopped ("
                       " address TEXT PRIMARY KEY,"
                       " since TEXT NOT NULL,"
                       " reason TEXT NOT NULL)"),
        {"address", "since", "reason"},
        {},
        {"address"},
    };
    return stopped;
}

bool StoppedStore::attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error)
{
    if (!makeIfMissing(db, present, shape(), error))
        return false;
    m_set = std::make_unique<QSqlQuery>(db);
    m_clear = std::make_unique<QSqlQuery>(db);
    // address is the key, so noting an address again replaces its since and reason rather than
    // adding a row.
    if (!m_set->prepare(QStringLiteral("INSERT INTO stopped (address, since, reason) "
                                       "VALUES (?, ?, ?) ON CONFLICT (address) DO UPDATE SET "
                                       "since = excluded.since, reason = excluded.reason"))) {
        *error = m_set->lastError();
        return false;
    }
    // Deleting an address that has no row succeeds and changes nothing.
    if (!m_clear->prepare(QStringLiteral("DELETE FROM stopped WHERE address = ?"))) {
        *error = m_clear->lastError();
        return false;
    }
    return true;
}

void StoppedStore::detach()
{
    m_set.reset();
    m_clear.reset();
}

bool StoppedStore::set(const QString& address, const history::Stopped& stopped, QSqlError* error)
{
    QSqlQuery& q = *m_set;
    q.addBindValue(address);
    q.addBindValue(history::isoUtc(stopped.since));
    q.addBindValue(stopped.reason);
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    // finish resets the reused statement so it can run again with new bindings.
    q.finish();
    return done;
}

bool StoppedStore::clear(const QString& address, QSqlError* error)
{
    QSqlQuery& q = *m_clear;
    q.addBindValue(address);
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    q.finish();
    return done;
}

std::optional<history::Stopped> StoppedStore::stopped(const QString& address)
{
    if (!m_file.readable())
        return std::nullopt;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    // At most one row can match, as address is the primary key.
    bool done = q.prepare(QStringLiteral("SELECT since, reason FROM stopped WHERE address = ?"));
    if (done) {
        q.addBindValue(address);
        done = q.exec();
    }
    if (!done) {
        m_file.readFailed(q);
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    // since is parsed back from the ISO UTC text that set stored.
    return history::Stopped{history::fromIsoUtc(q.value(0).toString()), q.value(1).toString()};
}

QSet<QString> StoppedStore::addresses()
{
    QSet<QString> found;
    if (!m_file.readable())
        return found;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    // Reads every row; the set makes order irrelevant.
    if (!q.exec(QStringLiteral("SELECT address FROM stopped"))) {
        m_file.readFailed(q);
        return found;
    }
    while (q.next())
        found.insert(q.value(0).toString());
    return found;
}
