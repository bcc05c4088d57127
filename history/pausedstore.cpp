/*
 * Keeps the set of paused search addresses in the paused table, which exists only once something
 * has been paused. attach prepares the insert and delete statements only when the file already has
 * the table, so a null m_pause stands for "no table yet". set creates the table on demand and then
 * prepares them. paused reads with a fresh query on each call. The store registers itself with the
 * file in its constructor and unregisters in its destructor.
 */
#include "history/pausedstore.h"

#include "history/filetime.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

PausedStore::PausedStore(HistoryFile& file) : m_file(file)
{
    m_file.addTable(*this);
}

PausedStore::~PausedStore()
{
    m_file.removeTable(*this);
}

const TableShape& PausedStore::shape() const
{
    static const TableShape paused{
        QStringLiteral("paused"),
        QStringLiteral("CREATE TABLE paused ("
                       " address TEXT PRIMARY KEY,"
                       " at TEXT NOT NULL)"),
        {"address", "at"},
        {},
        {"address"},
    };
    return paused;
}

bool PausedStore::attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error)
{
    detach();
    // Without the table this returns true and leaves both statements null. detach first drops any
    // statements prepared on an earlier database.
    return !present.contains(QStringLiteral("table paused")) || prepare(db, error);
}

bool PausedStore::prepare(QSqlDatabase& db, QSqlError* error)
{
    // Both are prepared into locals and moved in only when both succeed, so m_pause is never set
    // without m_resume.
    auto pause = std::make_unique<QSqlQuery>(db);
    auto resume = std::make_unique<QSqlQuery>(db);
    // DO NOTHING keeps the earlier time of an address that is already paused.
    if (!pause->prepare(QStringLiteral("INSERT INTO paused (address, at) VALUES (?, ?) "
                                       "ON CONFLICT (address) DO NOTHING"))) {
        *error = pause->lastError();
        return false;
    }
    if (!resume->prepare(QStringLiteral("DELETE FROM paused WHERE address = ?"))) {
        *error = resume->lastError();
        return false;
    }
    m_pause = std::move(pause);
    m_resume = std::move(resume);
    return true;
}

void PausedStore::detach()
{
    m_pause.reset();
    m_resume.reset();
}

bool PausedStore::set(const QString& address, bool paused, const QDateTime& at, QSqlError* error)
{
    if (!m_pause) {
        // Nothing paused yet, nothing to resume.
        if (!paused)
            return true;
        QSqlQuery make(m_file.db());
        const QString create = shape().create;
        // IF NOT EXISTS also covers a table that is still there after a failed write dropped the
        // statements.
        if (!make.exec(QString(create).replace(QStringLiteral("CREATE TABLE"),
                                               QStringLiteral("CREATE TABLE IF NOT EXISTS"))) ||
            !prepare(m_file.db(), error)) {
            // prepare fills the error when it fails; otherwise the CREATE failed, and its error is
            // taken.
            if (!error->isValid())
                *error = make.lastError();
            return false;
        }
    }
    // A pause binds the address and its ISO UTC time; a resume binds the address alone.
    QSqlQuery& q = paused ? *m_pause : *m_resume;
    q.addBindValue(address);
    if (paused)
        q.addBindValue(history::isoUtc(at));
    const bool done = q.exec();
    if (!done) {
        *error = q.lastError();
        // Made again, should the table have gone with a transaction rolled back.
        q.finish();
        // Until a later pause remakes them, paused answers false.
        detach();
        return false;
    }
    q.finish();
    return true;
}

bool PausedStore::paused(const QString& address)
{
    // Opens the file, which attaches the table, when it was not yet.
    if (!m_file.readable() || !m_pause)
        return false;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    bool done = q.prepare(QStringLiteral("SELECT 1 FROM paused WHERE address = ?"));
    if (done) {
        q.addBindValue(address);
        done = q.exec();
    }
    if (!done) {
        m_file.readFailed(q);
        return false;
    }
    return q.next();
}
