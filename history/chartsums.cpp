/*
 * Defines the chart table's slots and rows: slot lengths per level, the slot that a time falls in,
 * the table's schema, a slot's running sum, and the upsert that merges one sum into a stored row.
 * SlotSum::add and the upsert's conflict clause follow the same rules, so stretches merged one at
 * a time in the same order give the same row as one merged sum.
 */
#include "history/chartsums.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace history::summary {

namespace {

QVariant number(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

qint64 slotSeconds(int level)
{
    // Level 0 is one minute and each level is 32 times the one below: level 1 is 1920 s, level 2
    // 61,440 s, level 3 1,966,080 s.
    qint64 seconds = 60;
    for (int i = 0; i < level; ++i)
        seconds *= 32;
    return seconds;
}

qint64 slotOf(qint64 seconds, int level)
{
    const qint64 length = slotSeconds(level);
    // Rounds toward minus infinity, so at level 1 -1 s falls in slot -1 and 1919 s in slot 0,
    // rather than both in slot 0.
    return seconds >= 0 ? seconds / length : -((-seconds + length - 1) / length);
}

QString createSql(const QString& table)
{
    // The primary key on address, level and slot is the conflict target that the upsert relies on.
    return QStringLiteral("CREATE %1 ("
                          " address TEXT NOT NULL,"
                          " level INTEGER NOT NULL,"
                          " slot INTEGER NOT NULL,"
                          " first_run INTEGER NOT NULL,"
                          " low REAL,"
                          " high REAL,"
                          " closing REAL,"
                          " failures INTEGER NOT NULL,"
                          " first_failure INTEGER,"
                          " PRIMARY KEY (address, level, slot)) WITHOUT ROWID")
        .arg(table);
}

void SlotSum::add(qint64 first, const std::optional<double>& count)
{
    firstRun = std::min(firstRun, first);
    if (count) {
        // The first count sets low and high as they are, and later counts take the min or max;
        // closing is always the latest count.
        low = low ? std::min(*low, *count) : *count;
        high = high ? std::max(*high, *count) : *count;
        closing = count;
    } else {
        // A stretch with no count only adds a failure and keeps the time of the first one.
        ++failures;
        if (!firstFailure)
            firstFailure = first;
    }
}

QString Adder::sql(const QString& table)
{
    // An incoming NULL low or high keeps the stored value, a missing closing keeps the stored one,
    // failures add up, and a stored first_failure is kept over the incoming one.
    return QStringLiteral(
               "INSERT INTO %1 (address, level, slot, first_run, low, high, closing, failures, "
               "first_failure) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "ON CONFLICT (address, level, slot) DO UPDATE SET "
               "first_run = min(first_run, excluded.first_run), "
               "low = CASE WHEN excluded.low IS NULL THEN low "
               "WHEN low IS NULL OR excluded.low < low THEN excluded.low ELSE low END, "
               "high = CASE WHEN excluded.high IS NULL THEN high "
               "WHEN high IS NULL OR excluded.high > high THEN excluded.high ELSE high END, "
               "closing = coalesce(excluded.closing, closing), "
               "failures = failures + excluded.failures, "
               "first_failure = coalesce(first_failure, excluded.first_failure)")
        .arg(table);
}

bool Adder::add(const QString& address, int level, const SlotSum& sum, QSqlError* error)
{
    // Values are bound by position, so their order must match the VALUES list of sql.
    m_query.addBindValue(address);
    m_query.addBindValue(level);
    m_query.addBindValue(sum.slot);
    m_query.addBindValue(sum.firstRun);
    m_query.addBindValue(number(sum.low));
    m_query.addBindValue(number(sum.high));
    m_query.addBindValue(number(sum.closing));
    m_query.addBindValue(sum.failures);
    m_query.addBindValue(sum.firstFailure ? QVariant(*sum.firstFailure) : QVariant());
    const bool done = m_query.exec();
    if (!done)
        *error = m_query.lastError();
    // finish ends this run of the statement so the next call can bind and run it again.
    m_query.finish();
    return done;
}

} // namespace history::summary
