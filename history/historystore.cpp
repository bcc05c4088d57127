#include "history/historystore.h"

#include "runs/outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace {

struct SchemaItem {
    const char* type;
    const char* name;
    const char* create;
};

// What the file holds, created where missing. Other tables (SQLite's own, or a later version's)
// are left alone; a trigger or a view makes the file foreign.
const SchemaItem kSchema[] = {
    {"table", "outcomes",
     "CREATE TABLE outcomes ("
     " id INTEGER PRIMARY KEY,"
     " address TEXT NOT NULL,"
     " name TEXT NOT NULL,"
     " first_run TEXT NOT NULL,"
     " last_run TEXT NOT NULL,"
     " runs INTEGER NOT NULL,"
     " result TEXT NOT NULL,"
     " http_status INTEGER,"
     " reason TEXT NOT NULL)"},
    // Rows of one address come out of it in id order, which is the order of their runs.
    {"index", "outcomes_address", "CREATE INDEX outcomes_address ON outcomes(address)"},
    {"table", "seen",
     "CREATE TABLE seen ("
     " address TEXT PRIMARY KEY,"
     " count NUMERIC NOT NULL,"
     " at TEXT NOT NULL)"},
    // Per address and level, one row per slot of time in which stretches began: their lowest,
    // highest and last count, and how many gave none. A chart of years reads a few thousand rows
    // of it instead of millions of stretches.
    {"table", "chart",
     "CREATE TABLE chart ("
     " address TEXT NOT NULL,"
     " level INTEGER NOT NULL,"
     " slot INTEGER NOT NULL,"
     " first_run INTEGER NOT NULL,"
     " low REAL,"
     " high REAL,"
     " closing REAL,"
     " failures INTEGER NOT NULL,"
     " first_failure INTEGER,"
     " PRIMARY KEY (address, level, slot)) WITHOUT ROWID"},
};

// Nothing waits on a lock held by another program: the user-interface thread runs the store.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");

// Runs kept while another program holds the file; beyond this the oldest go.
constexpr qsizetype kMaxWaiting = 100000;

std::atomic<int> s_stores{0};

QString isoUtc(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

// Seconds since the epoch of "2026-12-13T01:15:17Z", the form the store writes; read quickly, since
// a chart reads thousands of them.
std::optional<qint64> secondsOfIso(QStringView t)
{
    if (t.size() != 20 || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' ||
        t[16] != u':' || t[19] != u'Z')
        return std::nullopt;
    const auto number = [&](int at, int digits, int* out) {
        int v = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return false;
            v = v * 10 + (t[i].unicode() - u'0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d) || !number(11, 2, &h) ||
        !number(14, 2, &mi) || !number(17, 2, &s) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

QDateTime fromIsoUtc(const QString& text)
{
    if (const std::optional<qint64> seconds = secondsOfIso(text))
        return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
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

QVariant number(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<double> numberOf(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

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
    if (!q.value(6).isNull())
        s.outcome.httpStatus = q.value(6).toInt();
    s.outcome.reason = q.value(7).toString();
    return s;
}

const char* const kStretchColumns =
    "SELECT id, name, first_run, last_run, runs, result, http_status, reason FROM outcomes ";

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
    if (!m_waiting.isEmpty())
        flush();
    if (!m_waiting.isEmpty())
        qWarning().noquote()
            << QStringLiteral("Run history %1 was in use by another program to the end; %2 runs "
                              "were not written")
                   .arg(QDir::toNativeSeparators(m_path))
                   .arg(m_waiting.size());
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
        m_waiting.clear();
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

qint64 HistoryStore::slotSeconds(int level)
{
    qint64 seconds = 60;
    for (int i = 0; i < level; ++i)
        seconds *= 32;
    return seconds;
}

HistoryStore::Trouble HistoryStore::open()
{
    if (m_db.isOpen())
        return Trouble::None;
    if (!m_db.isValid()) {
        fail(QStringLiteral("can't be opened"),
             QSqlError(QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed")));
        return Trouble::Failed;
    }
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(kConnectOptions);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_db.open()) {
            fail(QStringLiteral("can't be opened"), m_db.lastError());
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
            fail(QStringLiteral("can't be opened"), error);
        close();
        return trouble == Trouble::Busy ? trouble : Trouble::Failed;
    }
    return Trouble::Failed;
}

HistoryStore::Trouble HistoryStore::troubleOf(const QSqlError& e, QSqlError* error)
{
    *error = e;
    return isBusy(e) ? Trouble::Busy : isDamage(e) ? Trouble::Damaged : Trouble::Failed;
}

HistoryStore::Trouble HistoryStore::setUp(QSqlError* error)
{
    const auto trouble = [&](const QSqlError& e) { return troubleOf(e, error); };
    QSqlQuery q(m_db);
    // Neither needs a lock when the file is already set so.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (!q.exec(QLatin1String(pragma)))
            return trouble(q.lastError());
    }
    m_schemaVersion = std::make_unique<QSqlQuery>(m_db);
    if (!m_schemaVersion->prepare(QStringLiteral("PRAGMA schema_version")))
        return trouble(m_schemaVersion->lastError());
    if (const Trouble t = checkSchema(error); t != Trouble::None)
        return t;

    QSet<QString> present;
    if (!q.exec(QStringLiteral("SELECT type || ' ' || name FROM sqlite_master")))
        return trouble(q.lastError());
    while (q.next())
        present.insert(q.value(0).toString());
    q.finish();
    QList<const SchemaItem*> missing;
    for (const SchemaItem& item : kSchema) {
        if (!present.contains(QLatin1String(item.type) + u' ' + QLatin1String(item.name)))
            missing << &item;
    }
    if (!missing.isEmpty()) {
        const bool hadOutcomes = present.contains(QStringLiteral("table outcomes"));
        bool rebuild = false;
        if (!m_db.transaction())
            return trouble(m_db.lastError());
        for (const SchemaItem* item : missing) {
            if (!q.exec(QLatin1String(item->create))) {
                const QSqlError e = q.lastError();
                q.finish();
                m_db.rollback();
                return trouble(e);
            }
            rebuild = rebuild || (hadOutcomes && qstrcmp(item->name, "chart") == 0);
        }
        q.finish();
        if (!prepareStatements(error) || (rebuild && !rebuildSummary(error)) || !m_db.commit()) {
            if (!error->isValid())
                *error = m_db.lastError();
            const QSqlError e = *error;
            m_db.rollback();
            return trouble(e);
        }
    } else if (!prepareStatements(error)) {
        return trouble(*error);
    }
    m_knownSchema = -1;
    return checkSchema(error);
}

HistoryStore::Trouble HistoryStore::checkSchema(QSqlError* error)
{
    const auto trouble = [&](const QSqlError& e) { return troubleOf(e, error); };
    if (!m_schemaVersion->exec() || !m_schemaVersion->next())
        return trouble(m_schemaVersion->lastError());
    const qint64 version = m_schemaVersion->value(0).toLongLong();
    m_schemaVersion->finish();
    if (version == m_knownSchema)
        return Trouble::None;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master "
                               "WHERE type IN ('trigger', 'view') LIMIT 1")))
        return trouble(q.lastError());
    if (q.next()) {
        *error = QSqlError(
            QStringLiteral("the %1 %2").arg(q.value(0).toString(), q.value(1).toString()));
        return Trouble::Foreign;
    }
    m_knownSchema = version;
    return Trouble::None;
}

bool HistoryStore::prepareStatements(QSqlError* error)
{
    m_latest = std::make_unique<QSqlQuery>(m_db);
    m_grow = std::make_unique<QSqlQuery>(m_db);
    m_insert = std::make_unique<QSqlQuery>(m_db);
    m_summarise = std::make_unique<QSqlQuery>(m_db);
    m_firstSeen = std::make_unique<QSqlQuery>(m_db);
    m_setSeen = std::make_unique<QSqlQuery>(m_db);
    const bool prepared =
        m_latest->prepare(QStringLiteral("SELECT id, result, http_status, reason FROM outcomes "
                                         "WHERE address = ? ORDER BY id DESC LIMIT 1")) &&
        m_grow->prepare(QStringLiteral(
            "UPDATE outcomes SET last_run = ?, runs = runs + 1, name = ? WHERE id = ?")) &&
        m_insert->prepare(
            QStringLiteral("INSERT INTO outcomes (address, name, first_run, last_run, runs, "
                           "result, http_status, reason) VALUES (?, ?, ?, ?, 1, ?, ?, ?)")) &&
        m_summarise->prepare(QStringLiteral(
            "INSERT INTO chart (address, level, slot, first_run, low, high, closing, failures, "
            "first_failure) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (address, level, slot) DO UPDATE SET "
            "first_run = min(first_run, excluded.first_run), "
            "low = CASE WHEN excluded.low IS NULL THEN low "
            "WHEN low IS NULL OR excluded.low < low THEN excluded.low ELSE low END, "
            "high = CASE WHEN excluded.high IS NULL THEN high "
            "WHEN high IS NULL OR excluded.high > high THEN excluded.high ELSE high END, "
            "closing = coalesce(excluded.closing, closing), "
            "failures = failures + excluded.failures, "
            "first_failure = coalesce(first_failure, excluded.first_failure)")) &&
        m_firstSeen->prepare(
            QStringLiteral("INSERT OR IGNORE INTO seen (address, count, at) VALUES (?, ?, ?)")) &&
        m_setSeen->prepare(QStringLiteral("INSERT INTO seen (address, count, at) VALUES (?, ?, ?) "
                                          "ON CONFLICT (address) DO UPDATE SET "
                                          "count = excluded.count, at = excluded.at"));
    if (!prepared) {
        for (QSqlQuery* q : {m_latest.get(), m_grow.get(), m_insert.get(), m_summarise.get(),
                             m_firstSeen.get(), m_setSeen.get()}) {
            if (q->lastError().isValid()) {
                *error = q->lastError();
                break;
            }
        }
        return false;
    }
    return true;
}

bool HistoryStore::rebuildSummary(QSqlError* error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT address, first_run, result FROM outcomes ORDER BY id"))) {
        *error = q.lastError();
        return false;
    }
    while (q.next()) {
        const std::optional<qint64> first = secondsOfIso(q.value(1).toString());
        if (first &&
            !summarise(q.value(0).toString(), *first, numericValue(q.value(2).toString()), error))
            return false;
    }
    if (q.lastError().isValid()) {
        *error = q.lastError();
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
    m_summarise.reset();
    m_firstSeen.reset();
    m_setSeen.reset();
    m_schemaVersion.reset();
    m_knownSchema = -1;
    m_seenKnown.clear();
    if (m_inTransaction)
        rollBack();
    if (!m_db.isOpen())
        return;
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

bool HistoryStore::moveAside(Trouble why, const QSqlError& error)
{
    close();
    const QString kind =
        why == Trouble::Foreign ? QStringLiteral("foreign") : QStringLiteral("corrupt");
    const QString stamp = now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.%2-%3").arg(m_path, kind, stamp);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QStringLiteral("%1.%2-%3-%4").arg(m_path, kind, stamp).arg(n);
    if (!QFile::rename(m_path, target)) {
        fail(why == Trouble::Foreign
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
    qWarning().noquote() << line.arg(QDir::toNativeSeparators(m_path), describe(error),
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

void HistoryStore::tellBusy(const QSqlError& error)
{
    fail(QStringLiteral("is in use by another program; runs are kept until it is free"), error);
}

bool HistoryStore::record(const QString& address, const QString& name, const FetchOutcome& outcome)
{
    if (!m_enabled)
        return false;
    return queue({Write::Run, address, name, outcome, 0, now()});
}

bool HistoryStore::setSeen(const QString& address, double count)
{
    if (!m_enabled)
        return false;
    return queue({Write::SetSeen, address, {}, {}, count, now()});
}

bool HistoryStore::queue(Write write)
{
    m_waiting.append(std::move(write));
    if (m_waiting.size() + m_uncommitted.size() > kMaxWaiting) {
        m_waiting.removeFirst();
        fail(QStringLiteral("has been in use by another program for too long; the oldest runs "
                            "kept for it are dropped"),
             QSqlError());
    }
    return flush();
}

bool HistoryStore::flush()
{
    noticeRemoval();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Trouble opened = open();
        if (opened == Trouble::Busy)
            return false;
        if (opened != Trouble::None) {
            m_waiting.clear();
            return false;
        }
        QSqlError error;
        const Trouble trouble = writeWaiting(&error);
        if (trouble == Trouble::None)
            return true;
        if (attempt == 0 && (trouble == Trouble::Damaged || trouble == Trouble::Foreign) &&
            moveAside(trouble, error))
            continue;
        if (trouble == Trouble::Busy) {
            tellBusy(error);
            return false;
        }
        fail(QStringLiteral("can't be written"), error);
        m_waiting.clear();
        close();
        return false;
    }
    return false;
}

void HistoryStore::rollBack()
{
    m_commitTimer.stop();
    if (m_inTransaction && m_db.isOpen())
        m_db.rollback();
    m_inTransaction = false;
    // What the transaction held goes back ahead of what waits.
    m_waiting = m_uncommitted + m_waiting;
    m_uncommitted.clear();
}

HistoryStore::Trouble HistoryStore::writeWaiting(QSqlError* error)
{
    if (m_waiting.isEmpty())
        return Trouble::None;
    const auto trouble = [&](const QSqlError& e) { return troubleOf(e, error); };
    // Several writes at once go in one transaction: all of them or none.
    bool ownTransaction = false;
    if (!m_inTransaction && (m_batchDepth > 0 || m_waiting.size() > 1)) {
        if (!m_db.transaction())
            return trouble(m_db.lastError());
        if (m_batchDepth > 0) {
            m_inTransaction = true;
            m_commitTimer.start();
        } else {
            ownTransaction = true;
        }
    }
    const auto undo = [&] {
        if (ownTransaction)
            m_db.rollback();
        else
            rollBack();
    };
    // Another program may have changed the file since it was opened.
    if (const Trouble t = checkSchema(error); t != Trouble::None) {
        undo();
        return t;
    }
    for (const Write& w : std::as_const(m_waiting)) {
        if (!writeOne(w, error)) {
            const QSqlError e = *error;
            undo();
            return trouble(e);
        }
    }
    if (ownTransaction && !m_db.commit()) {
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        return trouble(e);
    }
    if (m_inTransaction)
        m_uncommitted += m_waiting;
    m_waiting.clear();
    return Trouble::None;
}

bool HistoryStore::writeOne(const Write& w, QSqlError* error)
{
    if (w.kind == Write::Run)
        return writeRun(w, error);
    QSqlQuery& q = *m_setSeen;
    q.addBindValue(w.address);
    q.addBindValue(w.count);
    q.addBindValue(isoUtc(w.at));
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    q.finish();
    if (done)
        m_seenKnown.insert(w.address);
    return done;
}

bool HistoryStore::writeRun(const Write& run, QSqlError* error)
{
    const FetchOutcome& outcome = run.outcome;
    m_latest->addBindValue(run.address);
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
        q.addBindValue(isoUtc(run.at));
        q.addBindValue(text(run.name));
        q.addBindValue(latest);
    } else {
        q.addBindValue(run.address);
        q.addBindValue(text(run.name));
        q.addBindValue(isoUtc(run.at));
        q.addBindValue(isoUtc(run.at));
        q.addBindValue(text(outcome.result));
        q.addBindValue(status(outcome.httpStatus));
        q.addBindValue(text(outcome.reason));
    }
    const bool done = q.exec();
    if (!done)
        *error = q.lastError();
    q.finish();
    if (!done)
        return false;

    const std::optional<double> count = numericValue(outcome.result);
    if (latest < 0 && !summarise(run.address, run.at.toSecsSinceEpoch(), count, error))
        return false;
    // A search's first count is its seen count.
    if (count && !m_seenKnown.contains(run.address)) {
        if (const std::optional<history::Seen> first =
                history::seenAfterRun(std::nullopt, outcome.result, run.at)) {
            m_firstSeen->addBindValue(run.address);
            m_firstSeen->addBindValue(first->count);
            m_firstSeen->addBindValue(isoUtc(first->at));
            const bool seen = m_firstSeen->exec();
            if (!seen)
                *error = m_firstSeen->lastError();
            m_firstSeen->finish();
            if (!seen)
                return false;
        }
        m_seenKnown.insert(run.address);
    }
    return true;
}

bool HistoryStore::summarise(const QString& address, qint64 firstRun,
                             const std::optional<double>& count, QSqlError* error)
{
    QSqlQuery& q = *m_summarise;
    for (int level = 1; level <= SummaryLevels; ++level) {
        const qint64 length = slotSeconds(level);
        const qint64 slot =
            firstRun >= 0 ? firstRun / length : -((-firstRun + length - 1) / length);
        q.addBindValue(address);
        q.addBindValue(level);
        q.addBindValue(slot);
        q.addBindValue(firstRun);
        q.addBindValue(number(count));
        q.addBindValue(number(count));
        q.addBindValue(number(count));
        q.addBindValue(count ? 0 : 1);
        q.addBindValue(count ? QVariant() : QVariant(firstRun));
        const bool done = q.exec();
        if (!done)
            *error = q.lastError();
        q.finish();
        if (!done)
            return false;
    }
    return true;
}

bool HistoryStore::readable()
{
    if (!m_enabled)
        return false;
    noticeRemoval();
    // Looking at the history of a search never creates the file.
    return QFileInfo::exists(m_path) && open() == Trouble::None;
}

void HistoryStore::readFailed(QSqlQuery& q)
{
    const QSqlError error = q.lastError();
    // Let go of the file before it may go aside.
    q = QSqlQuery();
    if (isBusy(error))
        fail(QStringLiteral("is in use by another program and can't be read now"), error);
    else if (!(isDamage(error) && moveAside(Trouble::Damaged, error)))
        fail(QStringLiteral("can't be read"), error);
}

QList<Stretch> HistoryStore::stretches(const QString& address, int limit, qint64 before)
{
    return readStretches(
        address, QStringLiteral("AND id < ? ORDER BY id DESC LIMIT ?"),
        {before > 0 ? before : std::numeric_limits<qint64>::max(), limit < 0 ? -1 : limit});
}

QList<Stretch> HistoryStore::stretchesSince(const QString& address, qint64 from)
{
    return readStretches(address, QStringLiteral("AND id >= ? ORDER BY id DESC"), {from});
}

QList<Stretch> HistoryStore::readStretches(const QString& address, const QString& rest,
                                           const QVariantList& values)
{
    if (!readable())
        return {};
    QList<Stretch> found;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool done =
        q.prepare(QLatin1String(kStretchColumns) + QStringLiteral("WHERE address = ? ") + rest);
    if (done) {
        q.addBindValue(address);
        for (const QVariant& value : values)
            q.addBindValue(value);
        done = q.exec();
    }
    while (done && q.next())
        found.append(stretchOf(q, address));
    if (!done || q.lastError().isValid()) {
        readFailed(q);
        return {};
    }
    return found;
}

std::optional<HistoryStore::Extent> HistoryStore::extent(const QString& address)
{
    const QList<Stretch> latest = stretches(address, 1);
    if (latest.isEmpty())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool done = q.prepare(
        QStringLiteral("SELECT first_run FROM outcomes WHERE address = ? ORDER BY id LIMIT 1"));
    if (done) {
        q.addBindValue(address);
        done = q.exec() && q.next();
    }
    if (!done) {
        // No row is no history, not a failure.
        if (q.lastError().isValid())
            readFailed(q);
        return std::nullopt;
    }
    return Extent{fromIsoUtc(q.value(0).toString()), latest.first()};
}

QList<history::ChartPiece> HistoryStore::chartPieces(const QString& address, qint64 bucketMs,
                                                     bool* summarised)
{
    if (summarised)
        *summarised = false;
    if (!readable())
        return {};
    int level = 0;
    for (int l = SummaryLevels; l >= 1; --l) {
        if (slotSeconds(l) * 1000 <= bucketMs) {
            level = l;
            break;
        }
    }
    QList<history::ChartPiece> pieces;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool done =
        level > 0
            ? q.prepare(QStringLiteral("SELECT first_run, low, high, closing, failures, "
                                       "first_failure FROM chart WHERE address = ? AND level = ? "
                                       "ORDER BY slot"))
            : q.prepare(QStringLiteral("SELECT first_run, last_run, result FROM outcomes "
                                       "WHERE address = ? ORDER BY id"));
    if (done) {
        q.addBindValue(address);
        if (level > 0)
            q.addBindValue(level);
        done = q.exec();
    }
    while (done && q.next()) {
        history::ChartPiece p;
        if (level > 0) {
            p.first = p.last = q.value(0).toLongLong() * 1000;
            p.low = numberOf(q.value(1));
            p.high = numberOf(q.value(2));
            p.closing = numberOf(q.value(3));
            p.failures = q.value(4).toInt();
            p.firstFailure = q.value(5).toLongLong() * 1000;
        } else {
            const std::optional<qint64> first = secondsOfIso(q.value(0).toString());
            const std::optional<qint64> last = secondsOfIso(q.value(1).toString());
            if (!first || !last)
                continue;
            p.first = *first * 1000;
            p.last = *last * 1000;
            if (const std::optional<double> value = numericValue(q.value(2).toString())) {
                p.low = p.high = p.closing = value;
            } else {
                p.failures = 1;
                p.firstFailure = p.first;
            }
        }
        pieces.append(p);
    }
    if (!done || q.lastError().isValid()) {
        readFailed(q);
        return {};
    }
    if (summarised)
        *summarised = level > 0;
    return pieces;
}

std::optional<history::Seen> HistoryStore::seen(const QString& address)
{
    // One still waiting for the file is the latest word.
    for (auto w = m_waiting.crbegin(); w != m_waiting.crend(); ++w) {
        if (w->kind == Write::SetSeen && w->address == address)
            return history::Seen{w->count, w->at};
    }
    if (!readable())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool done = q.prepare(QStringLiteral("SELECT count, at FROM seen WHERE address = ?"));
    if (done) {
        q.addBindValue(address);
        done = q.exec();
    }
    if (!done) {
        readFailed(q);
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return history::Seen{q.value(0).toDouble(), fromIsoUtc(q.value(1).toString())};
}

std::optional<double> HistoryStore::latestCount(const QString& address)
{
    if (!readable())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // A count never has a reason; what has none may still be no count (a page without one).
    bool done = q.prepare(QStringLiteral("SELECT result FROM outcomes WHERE address = ? AND "
                                         "reason = '' ORDER BY id DESC"));
    if (done) {
        q.addBindValue(address);
        done = q.exec();
    }
    while (done && q.next()) {
        if (const std::optional<double> value = numericValue(q.value(0).toString()))
            return value;
    }
    if (!done || q.lastError().isValid()) {
        readFailed(q);
    }
    return std::nullopt;
}

bool HistoryStore::markSeen(const QString& address)
{
    const std::optional<double> latest = latestCount(address);
    return latest && setSeen(address, *latest);
}

std::optional<history::NewSince> HistoryStore::newSince(const QString& address)
{
    return history::newSince(latestCount(address), seen(address));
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
    if (m_db.commit()) {
        m_inTransaction = false;
        m_uncommitted.clear();
        return;
    }
    const QSqlError error = m_db.lastError();
    rollBack();
    if (isBusy(error)) {
        tellBusy(error);
        return;
    }
    fail(QStringLiteral("can't be written"), error);
    m_waiting.clear();
    close();
}
