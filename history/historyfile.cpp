/*
 * Holds the one named SQLite connection to the history file and keeps it fit for the registered
 * tables. open sets WAL, prepares a schema_version query and runs check, which scans the file only
 * when that version moved: it refuses triggers, views and tables the stores can't use, then has
 * every table attach inside one transaction. A damaged or foreign file is renamed aside with its
 * journal, and open starts a new one once. Troubles are logged once each through m_told, and those
 * that stop writes are kept for notice, with m_onNoticeChange called on every change.
 */
#include "history/historyfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace {

// Nothing waits on a lock held by another program: the user-interface thread runs the store.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");

// Numbers the connections from 1 on, so each HistoryFile gets a connection name of its own.
std::atomic<int> s_files{0};

// The primary SQLite code from the driver's native code text: the low byte drops the extended
// part, so 261 gives 5. It is -1 when the text is no number.
int sqliteCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

// SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
bool isBusy(const QSqlError& error)
{
    const int code = sqliteCode(error);
    return code == 5 || code == 6;
}

// SQLITE_CORRUPT and SQLITE_NOTADB, with or without their extended codes.
bool isDamage(const QSqlError& error)
{
    const int code = sqliteCode(error);
    return code == 11 || code == 26;
}

QString describe(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

// Without the SQLite driver m_db stays invalid; open then reports that instead of failing here.
HistoryFile::HistoryFile(QString path, Clock now)
    : m_path(std::move(path)),
      m_connection(QStringLiteral("tavrin-history-%1").arg(s_files.fetch_add(1) + 1)),
      m_now(std::move(now))
{
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
}

// removeDatabase wants no handle on the connection left, so m_db is emptied first; a connection
// that was never added is not removed.
HistoryFile::~HistoryFile()
{
    close();
    const bool added = m_db.isValid();
    m_db = QSqlDatabase();
    if (added)
        QSqlDatabase::removeDatabase(m_connection);
}

void HistoryFile::addTable(HistoryTable& table)
{
    m_tables << &table;
}

void HistoryFile::removeTable(HistoryTable& table)
{
    table.detach();
    m_tables.removeAll(&table);
}

void HistoryFile::setEnabled(bool on)
{
    if (!on)
        close();
    m_enabled = on;
}

// At most two tries: a damaged or foreign file found on the first is moved aside and a new file
// opened in its place; trouble on the second is reported. Busy comes back as Busy, so callers keep
// their runs; damage left in place comes back as Failed.
HistoryFile::Trouble HistoryFile::open()
{
    if (m_db.isOpen())
        return Trouble::None;
    if (!m_db.isValid()) {
        failWrite(QStringLiteral("can't be opened"),
                  QSqlError(QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed")));
        return Trouble::Failed;
    }
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(kConnectOptions);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_db.open()) {
            failWrite(QStringLiteral("can't be opened"), m_db.lastError());
            return Trouble::Failed;
        }
        QSqlError error;
        const Trouble trouble = setUp(&error);
        if (trouble == Trouble::None)
            return trouble;
        if (attempt == 0 && (trouble == Trouble::Damaged || trouble == Trouble::Foreign) &&
            moveAside(trouble, error))
            continue;
        if (trouble == Trouble::Busy)
            tellBusy(error);
        else
            failWrite(QStringLiteral("can't be opened"), error);
        close();
        return trouble == Trouble::Busy ? trouble : Trouble::Failed;
    }
    return Trouble::Failed;
}

// A file deleted while open is let go first, and one that doesn't exist is never opened, as SQLite
// would create it.
bool HistoryFile::readable()
{
    if (!m_enabled)
        return false;
    noticeRemoval();
    // Looking at the history of a search never creates the file.
    return QFileInfo::exists(m_path) && open() == Trouble::None;
}

// Sorted by primary code: 5 or 6 is busy, 11 or 26 damaged, anything else, -1 included, failed.
HistoryFile::Trouble HistoryFile::troubleOf(const QSqlError& e, QSqlError* error)
{
    *error = e;
    return isBusy(e) ? Trouble::Busy : isDamage(e) ? Trouble::Damaged : Trouble::Failed;
}

// The schema_version query is prepared once per open and reused by check; m_knownSchema at -1
// makes the first check a full one.
HistoryFile::Trouble HistoryFile::setUp(QSqlError* error)
{
    QSqlQuery q(m_db);
    // Neither needs a lock when the file is already set so.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (!q.exec(QLatin1String(pragma)))
            return troubleOf(q.lastError(), error);
    }
    m_schemaVersion = std::make_unique<QSqlQuery>(m_db);
    if (!m_schemaVersion->prepare(QStringLiteral("PRAGMA schema_version")))
        return troubleOf(m_schemaVersion->lastError(), error);
    m_knownSchema = -1;
    return check(error);
}

// One schema_version read equal to the last checked version returns None at once. Otherwise the
// file is scanned and the tables attached anew, and only a scan that passes records the version.
HistoryFile::Trouble HistoryFile::check(QSqlError* error)
{
    const auto trouble = [&](const QSqlError& e) { return troubleOf(e, error); };
    const auto version = [&](qint64* out) {
        if (!m_schemaVersion->exec() || !m_schemaVersion->next())
            return false;
        *out = m_schemaVersion->value(0).toLongLong();
        m_schemaVersion->finish();
        return true;
    };
    qint64 now = 0;
    if (!version(&now))
        return trouble(m_schemaVersion->lastError());
    if (now == m_knownSchema)
        return Trouble::None;

    // A trigger or a view would run code of another's at every write.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master "
                               "WHERE type IN ('trigger', 'view') LIMIT 1")))
        return trouble(q.lastError());
    if (q.next()) {
        *error = QSqlError(
            QStringLiteral("the %1 %2").arg(q.value(0).toString(), q.value(1).toString()));
        return Trouble::Foreign;
    }
    QSet<QString> present;
    if (!q.exec(QStringLiteral("SELECT type || ' ' || name FROM sqlite_master")))
        return trouble(q.lastError());
    while (q.next())
        present.insert(q.value(0).toString());
    // Tables of Tavrin's names that its statements can't use are none of its own either.
    for (const HistoryTable* table : std::as_const(m_tables)) {
        if (!present.contains(QStringLiteral("table ") + table->shape().name))
            continue;
        // A read that failed is a trouble of its own; only a read that worked and found a reason
        // makes the file foreign.
        QSqlError read;
        const QString why = unusable(m_db, table->shape(), &read);
        if (read.isValid())
            return trouble(read);
        if (!why.isEmpty()) {
            *error = QSqlError(why);
            return Trouble::Foreign;
        }
    }
    // The scan is finished before tables are made, so its statement no longer holds a read on the
    // file.
    q.finish();
    if (const Trouble t = attachTables(present, error); t != Trouble::None)
        return t;
    // What the tables made is known too.
    if (!version(&now))
        return trouble(m_schemaVersion->lastError());
    m_knownSchema = now;
    return Trouble::None;
}

// A transaction of the caller's is joined rather than nested; its commit or rollback then decides,
// and this only reports.
HistoryFile::Trouble HistoryFile::attachTables(const QSet<QString>& present, QSqlError* error)
{
    // What is made is made whole or not at all.
    const bool own = !m_inTransaction;
    if (own && !begin(error))
        return troubleOf(*error, error);
    for (HistoryTable* table : std::as_const(m_tables)) {
        if (!table->attach(m_db, present, error)) {
            const QSqlError e = *error;
            if (own)
                rollback();
            return troubleOf(e, error);
        }
    }
    if (own && !commit(error)) {
        const QSqlError e = *error;
        rollback();
        return troubleOf(e, error);
    }
    return Trouble::None;
}

// Busy is left to the next check, which finds the version still unrecorded and scans again.
void HistoryFile::recheck()
{
    if (!m_db.isOpen())
        return;
    QSqlError error;
    const Trouble trouble = check(&error);
    if (trouble == Trouble::Damaged || trouble == Trouble::Foreign)
        moveAside(trouble, error);
    else if (trouble == Trouble::Failed)
        fail(QStringLiteral("can't be read"), error);
}

// A begin inside an open transaction reports success and starts nothing; commit and rollback
// likewise act only while one is open.
bool HistoryFile::begin(QSqlError* error)
{
    if (m_inTransaction)
        return true;
    if (!m_db.transaction()) {
        *error = m_db.lastError();
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool HistoryFile::commit(QSqlError* error)
{
    if (!m_inTransaction)
        return true;
    if (!m_db.commit()) {
        *error = m_db.lastError();
        return false;
    }
    m_inTransaction = false;
    return true;
}

// The flag clears even when the connection is already closed, so a later begin starts afresh.
void HistoryFile::rollback()
{
    if (m_inTransaction && m_db.isOpen())
        m_db.rollback();
    m_inTransaction = false;
}

// The owner hears first, then each table drops its statements and the schema query goes, so none
// is alive as the connection closes; an open transaction is rolled back first.
void HistoryFile::close()
{
    if (m_onClose)
        m_onClose();
    for (HistoryTable* table : std::as_const(m_tables))
        table->detach();
    m_schemaVersion.reset();
    m_knownSchema = -1;
    rollback();
    if (m_db.isOpen())
        m_db.close();
}

// Only an open connection whose file has vanished counts; closing it lets the next open create a
// fresh file.
void HistoryFile::noticeRemoval()
{
    if (!m_db.isOpen() || QFileInfo::exists(m_path))
        return;
    qWarning().noquote() << QStringLiteral("Run history %1 has gone; a new one is started")
                                .arg(QDir::toNativeSeparators(m_path));
    close();
}

// Names the file path.corrupt- or path.foreign- with the local time to the second, adding -2, -3
// and so on while that name is taken.
bool HistoryFile::moveAside(Trouble why, const QSqlError& error)
{
    close();
    const QString kind =
        why == Trouble::Foreign ? QStringLiteral("foreign") : QStringLiteral("corrupt");
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    const QString stamp = now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.%2-%3").arg(m_path, kind, stamp);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QStringLiteral("%1.%2-%3-%4").arg(m_path, kind, stamp).arg(n);
    if (!QFile::rename(m_path, target)) {
        failWrite(why == Trouble::Foreign
                      ? QStringLiteral("holds what is none of Tavrin's and can't be moved aside")
                      : QStringLiteral("is damaged and can't be moved aside"),
                  error);
        return false;
    }
    // Its journal goes along with it: left here, it would be played into the new file.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, target + QLatin1String(suffix)))
            QFile::remove(from);
    }
    const QString line = why == Trouble::Foreign
                             ? QStringLiteral("Run history %1 holds %2, which is none of "
                                              "Tavrin's; it is kept as %3 and a new one is started")
                             : QStringLiteral("Run history %1 is damaged (%2); it is kept as %3 "
                                              "and a new one is started");
    // Kept for notice for the rest of the session; a later move aside replaces it.
    m_setAside =
        line.arg(QDir::toNativeSeparators(m_path), describe(error), QFileInfo(target).fileName());
    qWarning().noquote() << m_setAside;
    if (m_onNoticeChange)
        m_onNoticeChange();
    return true;
}

// Repeats are judged by the whole line, so the same trouble with other error text is logged again.
void HistoryFile::fail(const QString& what, const QSqlError& error)
{
    const QString line = QStringLiteral("Run history %1 %2: %3")
                             .arg(QDir::toNativeSeparators(m_path), what, describe(error));
    if (m_told.contains(line))
        return;
    m_told.insert(line);
    qWarning().noquote() << line;
}

void HistoryFile::failWrite(const QString& what, const QSqlError& error)
{
    fail(what, error);
    setNotWritten(QStringLiteral("The history is not being written: %1 %2: %3")
                      .arg(QDir::toNativeSeparators(m_path), what, describe(error)));
}

void HistoryFile::tellBusy(const QSqlError& error)
{
    fail(QStringLiteral("is in use by another program; runs are kept until it is free"), error);
    setNotWritten(QStringLiteral("The history is not being written for now: %1 is in use by "
                                 "another program; runs are kept until it is free")
                      .arg(QDir::toNativeSeparators(m_path)));
}

// A busy read is only logged and leaves the notice alone. Damage that can't be moved aside falls
// through to the plain log line.
void HistoryFile::readFailed(QSqlQuery& q)
{
    const QSqlError error = q.lastError();
    // Let go of the file before it may go aside.
    q = QSqlQuery();
    if (isBusy(error))
        fail(QStringLiteral("is in use by another program and can't be read now"), error);
    else if (!(isDamage(error) && moveAside(Trouble::Damaged, error)))
        fail(QStringLiteral("can't be read"), error);
}

// Joined by a newline only when both are present.
QString HistoryFile::notice() const
{
    if (m_setAside.isEmpty() || m_notWritten.isEmpty())
        return m_setAside + m_notWritten;
    return m_setAside + u'\n' + m_notWritten;
}

void HistoryFile::written()
{
    setNotWritten({});
}

// Listeners hear only real changes, so repeated failures or successes cost nothing.
void HistoryFile::setNotWritten(const QString& why)
{
    if (why == m_notWritten)
        return;
    m_notWritten = why;
    if (m_onNoticeChange)
        m_onNoticeChange();
}
