#include "history/summarybuild.h"

#include "history/filetime.h"
#include "runs/outcome.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>

namespace history::summary {

namespace {

std::atomic<int> s_builds{0};

// Rows of the scan between two looks at cancel.
constexpr int kRowsBetweenLooks = 1024;
// How long one try for the write lock waits; between tries, cancel is looked at.
constexpr int kLockWaitMs = 200;

// Every slot sum that is still open, per address and level: stretches of one address mostly
// begin in order, so a slot is done when the next begins and memory stays small.
class Sums {
public:
    explicit Sums(Adder& adder) : m_adder(adder) {}

    bool add(const QString& address, qint64 firstRun, const std::optional<double>& count,
             QSqlError* error)
    {
        if (!m_last || m_lastAddress != address) {
            m_last = &m_open[address];
            m_lastAddress = address;
        }
        for (int level = 1; level <= Levels; ++level) {
            const qint64 slot = slotOf(firstRun, level);
            std::optional<SlotSum>& sum = (*m_last)[level - 1];
            if (sum && sum->slot != slot) {
                if (!m_adder.add(address, level, *sum, error))
                    return false;
                sum.reset();
            }
            if (!sum)
                sum = SlotSum{slot, firstRun, {}, {}, {}, 0, {}};
            sum->add(firstRun, count);
        }
        return true;
    }
    bool finish(QSqlError* error)
    {
        for (auto open = m_open.cbegin(); open != m_open.cend(); ++open) {
            for (int level = 1; level <= Levels; ++level) {
                const std::optional<SlotSum>& sum = open.value()[level - 1];
                if (sum && !m_adder.add(open.key(), level, *sum, error))
                    return false;
            }
        }
        m_open.clear();
        m_last = nullptr;
        return true;
    }

private:
    using Open = std::array<std::optional<SlotSum>, Levels>;
    Adder& m_adder;
    QHash<QString, Open> m_open;
    Open* m_last = nullptr;
    QString m_lastAddress;
};

// One build over its connection. Each step is false once something failed (m_error says what)
// or cancel was set.
class Run {
public:
    Run(QSqlDatabase& db, const std::atomic<bool>& cancel) : m_db(db), m_cancel(cancel) {}

    Built build()
    {
        const bool done = draft() && finish();
        if (!done)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        return {done, done ? QString() : m_error};
    }

private:
    bool failed(const QSqlError& e)
    {
        m_error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        return false;
    }
    bool exec(QSqlQuery& q, const QString& sql) { return q.exec(sql) || failed(q.lastError()); }
    bool prepare(QSqlQuery& q, const QString& sql)
    {
        return q.prepare(sql) || failed(q.lastError());
    }
    // Whether the file has a chart table, made by another program meanwhile.
    std::optional<bool> chartExists()
    {
        QSqlQuery q(m_db);
        if (!exec(q, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                    "name = 'chart'")))
            return std::nullopt;
        return q.next();
    }
    // Adds the stretches with ids from the range to the table of the adder's query.
    bool sumUp(QSqlQuery& add, const QString& range)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!prepare(q, QStringLiteral("SELECT address, first_run, result FROM outcomes WHERE ") +
                            range + QStringLiteral(" ORDER BY id")))
            return false;
        q.addBindValue(m_upto);
        if (!q.exec())
            return failed(q.lastError());
        Adder adder(add);
        Sums sums(adder);
        QSqlError error;
        for (int row = 1; q.next(); ++row) {
            if (row % kRowsBetweenLooks == 0 && m_cancel.load())
                return false;
            const std::optional<qint64> first = secondsOfIso(q.value(1).toString());
            if (first && !sums.add(q.value(0).toString(), *first,
                                   numericValue(q.value(2).toString()), &error))
                return failed(error);
        }
        if (q.lastError().isValid())
            return failed(q.lastError());
        return sums.finish(&error) || failed(error);
    }

    // The stretches that are there, into a draft that is the connection's alone.
    bool draft()
    {
        if (!m_db.open())
            return failed(m_db.lastError());
        const std::optional<bool> exists = chartExists();
        if (!exists)
            return false;
        if (*exists) {
            m_made = true;
            return true;
        }
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!exec(q, createSql(QStringLiteral("TEMP TABLE chart_draft"))) ||
            !exec(q, QStringLiteral("SELECT coalesce(max(id), 0) FROM outcomes")))
            return false;
        if (!q.next())
            return failed(q.lastError());
        m_upto = q.value(0).toLongLong();
        q.finish();
        QSqlQuery add(m_db);
        return exec(q, QStringLiteral("BEGIN")) &&
               prepare(add, Adder::sql(QStringLiteral("temp.chart_draft"))) &&
               sumUp(add, QStringLiteral("id <= ?")) && exec(q, QStringLiteral("COMMIT"));
    }

    // Holding the write lock, the draft and the stretches written since go into a new chart
    // table at once; nothing is written meanwhile, and nothing after it goes unsummed, since
    // writers see the table from then on.
    bool finish()
    {
        if (m_made)
            return true;
        QSqlQuery q(m_db);
        for (;;) {
            if (m_cancel.load())
                return false;
            if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                break;
            const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
            if (code != 5 && code != 6)
                return failed(q.lastError());
        }
        const std::optional<bool> exists = chartExists();
        if (!exists)
            return false;
        if (*exists)
            return exec(q, QStringLiteral("ROLLBACK"));
        QSqlQuery add(m_db);
        return exec(q, createSql(QStringLiteral("TABLE chart"))) &&
               exec(q, QStringLiteral("INSERT INTO chart SELECT address, level, slot, first_run, "
                                      "low, high, closing, failures, first_failure "
                                      "FROM temp.chart_draft")) &&
               prepare(add, Adder::sql(QStringLiteral("chart"))) &&
               sumUp(add, QStringLiteral("id > ?")) && exec(q, QStringLiteral("COMMIT")) &&
               exec(q, QStringLiteral("DROP TABLE temp.chart_draft"));
    }

    QSqlDatabase& m_db;
    const std::atomic<bool>& m_cancel;
    QString m_error;
    qint64 m_upto = 0;
    // The file had its table already.
    bool m_made = false;
};

} // namespace

Built build(const QString& path, const std::atomic<bool>& cancel)
{
    // Opening would make a file that has gone.
    if (!QFileInfo::exists(path))
        return {false, QStringLiteral("the file has gone")};
    const QString connection = QStringLiteral("tavrin-summary-%1").arg(s_builds.fetch_add(1) + 1);
    Built built;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
        built = Run(db, cancel).build();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return built;
}

} // namespace history::summary
