/*
 * Keeps each search's run history as stretches in the outcomes table. write extends the address's
 * latest row when the new outcome matches it, or else inserts a new row, so equal outcomes in a
 * row collapse into one. attach creates the table and an address index if they are missing, then
 * prepares the three write statements; detach drops them. The reads build fresh queries on the
 * column order that stretchOf decodes. They answer with no history on failure and report the
 * failing query to the file.
 */
#include "history/stretchstore.h"

#include "history/filetime.h"
#include "runs/outcome.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <limits>

using history::fromIsoUtc;
using history::isoUtc;

namespace {

// The driver binds a null text as NULL, which the table refuses.
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QVariant status(const std::optional<int>& status)
{
    // An empty status binds a null QVariant, stored as NULL in the one column that allows it.
    return status ? QVariant(*status) : QVariant();
}

// Columns are decoded by position in the order of kStretchColumns; address is not selected, so the
// caller passes it in.
Stretch stretchOf(const QSqlQuery& q, const QString& address)
{
    Stretch s;
    s.id = q.value(0).toLongLong();
    s.address = address;
    s.name = q.value(1).toString();
    s.firstRun = fromIsoUtc(q.value(2).toString());
    s.lastRun = fromIsoUtc(q.value(3).toString());
    s.runs = q.value(4).toInt();
    s.outcome.result = q.value(5).toString();
    // A NULL status leaves httpStatus empty.
    if (!q.value(6).isNull())
        s.outcome.httpStatus = q.value(6).toInt();
    s.outcome.reason = q.value(7).toString();
    return s;
}

// The trailing space lets a WHERE clause be appended directly.
const char* const kStretchColumns =
    "SELECT id, name, first_run, last_run, runs, result, http_status, reason FROM outcomes ";

} // namespace

StretchStore::StretchStore(HistoryFile& file) : m_file(file)
{
    m_file.addTable(*this);
}

StretchStore::~StretchStore()
{
    m_file.removeTable(*this);
}

const TableShape& StretchStore::shape() const
{
    static const TableShape outcomes{
        QStringLiteral("outcomes"),
        QStringLiteral("CREATE TABLE outcomes ("
                       " id INTEGER PRIMARY KEY,"
                       " address TEXT NOT NULL,"
                       " name TEXT NOT NULL,"
                       " first_run TEXT NOT NULL,"
                       " last_run TEXT NOT NULL,"
                       " runs INTEGER NOT NULL,"
                       " result TEXT NOT NULL,"
                       " http_status INTEGER,"
                       " reason TEXT NOT NULL)"),
        {"id", "address", "name", "first_run", "last_run", "runs", "result", "http_status",
         "reason"},
        {"http_status"},
        {"id"},
        true,
    };
    return outcomes;
}

bool StretchStore::attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error)
{
    if (!makeIfMissing(db, present, shape(), error))
        return false;
    QSqlQuery make(db);
    // Rows of one address come out of it in id order, which is the order of their runs.
    if (!present.contains(QStringLiteral("index outcomes_address")) &&
        !make.exec(QStringLiteral("CREATE INDEX outcomes_address ON outcomes(address)"))) {
        *error = make.lastError();
        return false;
    }
    m_latest = std::make_unique<QSqlQuery>(db);
    m_grow = std::make_unique<QSqlQuery>(db);
    m_insert = std::make_unique<QSqlQuery>(db);
    // && stops at the first prepare that fails, and the loop then takes the error of the first
    // statement that has one.
    const bool prepared =
        m_latest->prepare(QStringLiteral("SELECT id, result, http_status, reason FROM outcomes "
                                         "WHERE address = ? ORDER BY id DESC LIMIT 1")) &&
        m_grow->prepare(QStringLiteral(
            "UPDATE outcomes SET last_run = ?, runs = runs + 1, name = ? WHERE id = ?")) &&
        m_insert->prepare(
            QStringLiteral("INSERT INTO outcomes (address, name, first_run, last_run, runs, "
                           "result, http_status, reason) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"));
    if (!prepared) {
        for (const QSqlQuery* q : {m_latest.get(), m_grow.get(), m_insert.get()}) {
            if (q->lastError().isValid()) {
                *error = q->lastError();
                break;
            }
        }
    }
    return prepared;
}

void StretchStore::detach()
{
    m_latest.reset();
    m_grow.reset();
    m_insert.reset();
}

bool StretchStore::write(const QString& address, const QString& name, const FetchOutcome& outcome,
                         const QDateTime& at, bool* began, QSqlError* error)
{
    m_latest->addBindValue(address);
    if (!m_latest->exec()) {
        *error = m_latest->lastError();
        return false;
    }
    qint64 latest = -1;
    if (m_latest->next()) {
        const QVariant storedStatus = m_latest->value(2);
        // The stored status becomes an optional so that a NULL compares equal to an outcome
        // without a status.
        const std::optional<int> stored =
            storedStatus.isNull() ? std::nullopt : std::optional<int>(storedStatus.toInt());
        if (m_latest->value(1).toString() == outcome.result && stored == outcome.httpStatus &&
            m_latest->value(3).toString() == outcome.reason)
            latest = m_latest->value(0).toLongLong();
    }
    // finish releases the read before the same connection writes.
    m_latest->finish();

    // For example, the latest stretch holds "12", status 200 and no reason, and a run gives the
    // same: the grow path sets last_run to at, adds 1 to runs and takes the new name. A run giving
    // "13" inserts a row with runs 1 and first_run and last_run both at.
    QSqlQuery& q = latest >= 0 ? *m_grow : *m_insert;
    if (latest >= 0) {
        q.addBindValue(isoUtc(at));
        q.addBindValue(text(name));
        q.addBindValue(latest);
    } else {
        q.addBindValue(address);
        q.addBindValue(text(name));
        q.addBindValue(isoUtc(at));
        q.addBindValue(isoUtc(at));
        q.addBindValue(text(outcome.result));
        q.addBindValue(status(outcome.httpStatus));
        q.addBindValue(text(outcome.reason));
    }
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    q.finish();
    *began = latest < 0;
    return done;
}

QList<Stretch> StretchStore::stretches(const QString& address, int limit, qint64 before)
{
    // A before of 0 or less becomes the largest id, so "id < ?" keeps every row. A negative limit
    // becomes -1, which SQLite's LIMIT treats as no limit.
    return readStretches(
        address, QStringLiteral("AND id < ? ORDER BY id DESC LIMIT ?"),
        {before > 0 ? before : std::numeric_limits<qint64>::max(), limit < 0 ? -1 : limit});
}

QList<Stretch> StretchStore::stretchesSince(const QString& address, qint64 from)
{
    // from is inclusive: the stretch with that id comes back too.
    return readStretches(address, QStringLiteral("AND id >= ? ORDER BY id DESC"), {from});
}

QList<Stretch> StretchStore::readStretches(const QString& address, const QString& rest,
                                           const QVariantList& values)
{
    if (!m_file.readable())
        return {};
    QList<Stretch> found;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    bool done =
        q.prepare(QLatin1String(kStretchColumns) + QStringLiteral("WHERE address = ? ") + rest);
    if (done) {
        q.addBindValue(address);
        for (const QVariant& value : values)
            q.addBindValue(value);
        done = q.exec();
    }
    // The loop ends at the last row or at an error. lastError afterwards tells the two apart, and
    // on an error the rows gathered so far are dropped.
    while (done && q.next())
        found.append(stretchOf(q, address));
    if (!done || q.lastError().isValid()) {
        m_file.readFailed(q);
        return {};
    }
    return found;
}

std::optional<StretchStore::Extent> StretchStore::extent(const QString& address)
{
    // Fetches only the latest stretch; an empty list means no history or an unreadable file.
    const QList<Stretch> latest = stretches(address, 1);
    if (latest.isEmpty())
        return std::nullopt;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    // The lowest id of the address is its first stretch, whose first_run is when it first ran.
    bool done = q.prepare(
        QStringLiteral("SELECT first_run FROM outcomes WHERE address = ? ORDER BY id LIMIT 1"));
    if (done) {
        q.addBindValue(address);
        done = q.exec() && q.next();
    }
    if (!done) {
        // No row is no history, not a failure.
        if (q.lastError().isValid())
            m_file.readFailed(q);
        return std::nullopt;
    }
    return Extent{fromIsoUtc(q.value(0).toString()), latest.first()};
}

std::optional<double> StretchStore::latestCount(const QString& address)
{
    if (!m_file.readable())
        return std::nullopt;
    QSqlQuery q(m_file.db());
    q.setForwardOnly(true);
    // A count has no reason but "at least" itself (a page that gives its count as a lower bound);
    // what has none may still be no count (a page without one).
    bool done = q.prepare(QStringLiteral("SELECT result FROM outcomes WHERE address = ? AND "
                                         "(reason = '' OR reason = ? || result) ORDER BY id DESC"));
    if (done) {
        q.addBindValue(address);
        // || joins the bound value before each row's own result, so a row matches when its reason
        // is that value followed by its result.
        q.addBindValue(atLeastReason(QString()));
        done = q.exec();
    }
    while (done && q.next()) {
        if (const std::optional<double> value = numericValue(q.value(0).toString()))
            return value;
    }
    // Reaching here without an error means the address has no count in its history.
    if (!done || q.lastError().isValid())
        m_file.readFailed(q);
    return std::nullopt;
}
