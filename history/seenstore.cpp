/*
 * Stores each address's last seen count in the seen table. attach makes the table if it is missing
 * and prepares two inserts: m_first leaves an existing row alone, and m_set overwrites it. m_known
 * caches the addresses known to have a row, so that noteRun skips the database after their first
 * count. The cache is emptied on attach and detach because it describes one database, and forget
 * drops a single address. seen reads the row with a fresh query on each call.
 */
#include "history/seenstore.h"

#include "history/filetime.h"
#include "runs/outcome.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

SeenStore::SeenStore(HistoryFile& file) : m_file(file)
{
    m_file.addTable(*this);
}

SeenStore::~SeenStore()
{
    m_file.removeTable(*this);
}

const TableShape& SeenStore::shape() const
{
    static const TableShape seen{
        QStringLiteral("seen"),
        QStringLiteral("CREATE TABLE seen ("
                       " address TEXT PRIMARY KEY,"
                       " count NUMERIC NOT NULL,"
                       " at TEXT NOT NULL)"),
        {"address", "count", "at"},
        {},
        {"address"},
    };
    return seen;
}

bool SeenStore::attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error)
{
    if (!makeIfMissing(db, present, shape(), error))
        return false;
    // The cache belongs to the previous database, so it starts empty here.
    m_known.clear();
    m_first = std::make_unique<QSqlQuery>(db);
    m_set = std::make_unique<QSqlQuery>(db);
    if (!m_first->prepare(
            // Only a count already there is kept: a row the table refuses is a failure.
            QStringLiteral("INSERT INTO seen (address, count, at) VALUES (?, ?, ?) "
                           "ON CONFLICT (address) DO NOTHING"))) {
        *error = m_first->lastError();
        return false;
    }
    if (!m_set->prepare(QStringLiteral("INSERT INTO seen (address, count, at) VALUES (?, ?, ?) "
                                       "ON CONFLICT (address) DO UPDATE SET "
                                       "count = excluded.count, at = excluded.at"))) {
        *error = m_set->lastError();
        return false;
    }
    return true;
}

void SeenStore::detach()
{
    m_first.reset();
    m_set.reset();
    m_known.clear();
}

bool SeenStore::set(const QString& address, double count, const QDateTime& at, QSqlError* error)
{
    QSqlQuery& q = *m_set;
    q.addBindValue(address);
    q.addBindValue(count);
    q.addBindValue(history::isoUtc(at));
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    q.finish();
    // An address is marked known only after its row was written.
    if (done)
        m_known.insert(address);
    return done;
}

bool SeenStore::noteRun(const QString& address, const QString& result, const QDateTime& at,
                        QSqlError* error)
{
    // A known address, or a result that is no count such as "Error", returns true without writing
    // anything.
    if (m_known.contains(address) || !numericValue(result))
        return true;
    // With no seen count given, this yields the run's count and time as the first seen count.
    if (const std::optional<history::Seen> first =
            history::seenAfterRun(std::nullopt, result, at)) {
        m_first->addBindValue(address);
        m_first->addBindValue(first->count);
        m_first->addBindValue(history::isoUtc(first->at));
        // For an address that has a row but is not yet cached (as after attach), DO NOTHING keeps
        // the stored count, and the address is still marked known.
        const bool done = m_first->exec();
        if (!done)
            *error = m_first->lastError();
        m_first->finish();
        if (!done)
            return false;
    }
    m_known.insert(address);
    return true;
}

std::optional<history::Seen> SeenStore::seen(const QString& address)
{
    if (!m_file.readable())
        return std::nullopt;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    bool done = q.prepare(QStringLiteral("SELECT count, at FROM seen WHERE address = ?"));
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
    // The count is read back as a double, and the time is parsed from its ISO UTC text.
    return history::Seen{q.value(0).toDouble(), history::fromIsoUtc(q.value(1).toString())};
}
