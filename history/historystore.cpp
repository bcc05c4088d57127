#include "history/historystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace {

const char* const kSetUp[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=NORMAL",
    "CREATE TABLE IF NOT EXISTS outcomes ("
    " id INTEGER PRIMARY KEY,"
    " address TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " first_run TEXT NOT NULL,"
    " last_run TEXT NOT NULL,"
    " runs INTEGER NOT NULL,"
    " result TEXT NOT NULL,"
    " http_status INTEGER,"
    " reason TEXT NOT NULL)",
    // Rows of one address come out of it in id order, which is the order of their runs.
    "CREATE INDEX IF NOT EXISTS outcomes_address ON outcomes(address)",
};

// Runs wait at most this long on a lock held by another copy of the program.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000");

std::atomic<int> s_stores{0};

QString isoUtc(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

QDateTime fromIsoUtc(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

// The driver binds a null text as NULL, which the table refuses.
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QVariant status(const std::optional<int>& status)
{
    return status ? QVariant(*status) : QVariant();
}

// SQLITE_CORRUPT and SQLITE_NOTADB, with or without their extended codes.
bool isDamage(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26);
}

QString describe(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

HistoryStore::HistoryStore(QString path, Clock clock)
    : m_path(std::move(path)),
      m_connection(QStringLiteral("tavrin-history-%1").arg(s_stores.fetch_add(1) + 1)),
      m_clock(std::move(clock))
{
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(2000);
    QObject::connect(&m_commitTimer, &QTimer::timeout, [this] { commit(); });
}

HistoryStore::~HistoryStore()
{
    commit();
    close();
    const bool added = m_db.isValid();
    m_db = QSqlDatabase();
    if (added)
        QSqlDatabase::removeDatabase(m_connection);
}

void HistoryStore::setEnabled(bool on)
{
    if (!on) {
        commit();
        close();
    }
    m_enabled = on;
}

void HistoryStore::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime HistoryStore::now() const
{
    const QDateTime t = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // The file keeps whole seconds; so does everything read back from it.
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch(), Qt::UTC);
}

bool HistoryStore::open()
{
    if (m_db.isOpen())
        return true;
    if (!m_db.isValid()) {
        fail(QStringLiteral("can't be opened"),
             QSqlError(QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed")));
        return false;
    }
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(kConnectOptions);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_db.open()) {
            fail(QStringLiteral("can't be opened"), m_db.lastError());
            return false;
        }
        QSqlError error;
        if (setUp(&error))
            return true;
        if (attempt == 0 && isDamage(error) && moveAside(error))
            continue;
        fail(QStringLiteral("can't be opened"), error);
        close();
        return false;
    }
    return false;
}

bool HistoryStore::setUp(QSqlError* error)
{
    {
        QSqlQuery q(m_db);
        for (const char* statement : kSetUp) {
            if (!q.exec(QLatin1String(statement))) {
                *error = q.lastError();
                return false;
            }
        }
    }
    m_latest = std::make_unique<QSqlQuery>(m_db);
    m_grow = std::make_unique<QSqlQuery>(m_db);
    m_insert = std::make_unique<QSqlQuery>(m_db);
    const bool prepared =
        m_latest->prepare(QStringLiteral("SELECT id, result, http_status, reason FROM outcomes "
                                         "WHERE address = ? ORDER BY id DESC LIMIT 1")) &&
        m_grow->prepare(QStringLiteral(
            "UPDATE outcomes SET last_run = ?, runs = runs + 1, name = ? WHERE id = ?")) &&
        m_insert->prepare(
            QStringLiteral("INSERT INTO outcomes (address, name, first_run, last_run, runs, "
                           "result, http_status, reason) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"));
    if (!prepared) {
        for (QSqlQuery* q : {m_latest.get(), m_grow.get(), m_insert.get()}) {
            if (q->lastError().isValid()) {
                *error = q->lastError();
                break;
            }
        }
        return false;
    }
    return true;
}

void HistoryStore::close()
{
    m_commitTimer.stop();
    m_latest.reset();
    m_grow.reset();
    m_insert.reset();
    if (!m_db.isOpen())
        return;
    if (m_inTransaction)
        m_db.rollback();
    m_inTransaction = false;
    m_db.close();
}

void HistoryStore::noticeRemoval()
{
    if (!m_db.isOpen() || QFileInfo::exists(m_path))
        return;
    qWarning().noquote() << QStringLiteral("Run history %1 has gone; a new one is started")
                                .arg(QDir::toNativeSeparators(m_path));
    close();
}

bool HistoryStore::moveAside(const QSqlError& error)
{
    close();
    const QString stamp = now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(m_path, target)) {
        fail(QStringLiteral("is damaged and can't be moved aside"), error);
        return false;
    }
    // Its journal goes along with it: left here, it would be played into the new file.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, target + QLatin1String(suffix)))
            QFile::remove(from);
    }
    qWarning().noquote() << QStringLiteral("Run history %1 is damaged (%2); it is kept as %3 and "
                                           "a new one is started")
                                .arg(QDir::toNativeSeparators(m_path), describe(error),
                                     QFileInfo(target).fileName());
    return true;
}

void HistoryStore::fail(const QString& what, const QSqlError& error)
{
    const QString line = QStringLiteral("Run history %1 %2: %3")
                             .arg(QDir::toNativeSeparators(m_path), what, describe(error));
    if (m_told.contains(line))
        return;
    m_told.insert(line);
    qWarning().noquote() << line;
}

bool HistoryStore::record(const QString& address, const QString& name, const FetchOutcome& outcome)
{
    if (!m_enabled)
        return false;
    const QDateTime at = now();
    noticeRemoval();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!open())
            return false;
        QSqlError error;
        if (write(address, name, outcome, at, &error)) {
            return true;
        }
        if (attempt == 0 && isDamage(error) && moveAside(error))
            continue;
        fail(QStringLiteral("can't be written"), error);
        close();
        return false;
    }
    return false;
}

bool HistoryStore::write(const QString& address, const QString& name, const FetchOutcome& outcome,
                         const QDateTime& at, QSqlError* error)
{
    if (m_batchDepth > 0 && !m_inTransaction) {
        if (!m_db.transaction()) {
            *error = m_db.lastError();
            return false;
        }
        m_inTransaction = true;
        m_commitTimer.start();
    }

    m_latest->addBindValue(address);
    if (!m_latest->exec()) {
        *error = m_latest->lastError();
        return false;
    }
    qint64 latest = -1;
    if (m_latest->next()) {
        const QVariant storedStatus = m_latest->value(2);
        const std::optional<int> stored =
            storedStatus.isNull() ? std::nullopt : std::optional<int>(storedStatus.toInt());
        if (m_latest->value(1).toString() == outcome.result && stored == outcome.httpStatus &&
            m_latest->value(3).toString() == outcome.reason)
            latest = m_latest->value(0).toLongLong();
    }
    m_latest->finish();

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
    return done;
}

QList<Stretch> HistoryStore::stretches(const QString& address, int limit)
{
    if (!m_enabled)
        return {};
    noticeRemoval();
    // Looking at the history of a search never creates the file.
    if (!QFileInfo::exists(m_path) || !open())
        return {};
    QList<Stretch> found;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool done = q.prepare(QStringLiteral("SELECT id, name, first_run, last_run, runs, result, "
                                         "http_status, reason FROM outcomes WHERE address = ? "
                                         "ORDER BY id DESC LIMIT ?"));
    if (done) {
        q.addBindValue(address);
        q.addBindValue(limit < 0 ? -1 : limit);
        done = q.exec();
    }
    if (!done) {
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        if (!(isDamage(error) && moveAside(error)))
            fail(QStringLiteral("can't be read"), error);
        return {};
    }
    while (q.next()) {
        Stretch s;
        s.id = q.value(0).toLongLong();
        s.address = address;
        s.name = q.value(1).toString();
        s.firstRun = fromIsoUtc(q.value(2).toString());
        s.lastRun = fromIsoUtc(q.value(3).toString());
        s.runs = q.value(4).toInt();
        s.outcome.result = q.value(5).toString();
        if (!q.value(6).isNull())
            s.outcome.httpStatus = q.value(6).toInt();
        s.outcome.reason = q.value(7).toString();
        found.append(std::move(s));
    }
    return found;
}

void HistoryStore::beginBatch()
{
    ++m_batchDepth;
}

void HistoryStore::endBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        commit();
}

void HistoryStore::commit()
{
    m_commitTimer.stop();
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_db.commit())
        return;
    const QSqlError error = m_db.lastError();
    m_db.rollback();
    fail(QStringLiteral("can't be written"), error);
    close();
}
