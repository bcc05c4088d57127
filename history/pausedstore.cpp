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
    QSqlQuery make(db);
    if (!present.contains(QStringLiteral("table paused")) && !make.exec(shape().create)) {
        *error = make.lastError();
        return false;
    }
    m_pause = std::make_unique<QSqlQuery>(db);
    m_resume = std::make_unique<QSqlQuery>(db);
    if (!m_pause->prepare(QStringLiteral("INSERT INTO paused (address, at) VALUES (?, ?) "
                                         "ON CONFLICT (address) DO NOTHING"))) {
        *error = m_pause->lastError();
        return false;
    }
    if (!m_resume->prepare(QStringLiteral("DELETE FROM paused WHERE address = ?"))) {
        *error = m_resume->lastError();
        return false;
    }
    return true;
}

void PausedStore::detach()
{
    m_pause.reset();
    m_resume.reset();
}

bool PausedStore::set(const QString& address, bool paused, const QDateTime& at, QSqlError* error)
{
    QSqlQuery& q = paused ? *m_pause : *m_resume;
    q.addBindValue(address);
    if (paused)
        q.addBindValue(history::isoUtc(at));
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    q.finish();
    return done;
}

bool PausedStore::paused(const QString& address)
{
    if (!m_file.readable())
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
