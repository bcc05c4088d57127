#pragma once

#include <QString>
#include <optional>

class QSqlError;
class QSqlQuery;

// The sums of the table chart: per address and level, one row per slot of time in which
// stretches began, with their lowest, highest and last count and how many gave none. A chart of
// years reads a few thousand of them instead of millions of stretches.
namespace history::summary {

// Slots of the levels 1 to Levels are 32 minutes, about 17 hours and about 23 days long.
inline constexpr int Levels = 3;
qint64 slotSeconds(int level);
// The slot of the level that holds the moment, in seconds since the epoch.
qint64 slotOf(qint64 seconds, int level);

// The table's statement under the given name: "TABLE chart", or a table of its shape.
QString createSql(const QString& table);

// What the stretches that began within one slot add up to, in the order of their runs.
struct SlotSum {
    qint64 slot = 0;
    qint64 firstRun = 0;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> closing;
    int failures = 0;
    std::optional<qint64> firstFailure;

    // A stretch that began at firstRun with the count, or none.
    void add(qint64 firstRun, const std::optional<double>& count);
};

// Adds sums to a table of the chart's shape: a slot's row takes them in as if its stretches came
// one by one after those it holds.
class Adder {
public:
    explicit Adder(QSqlQuery& query) : m_query(query) {}
    static QString sql(const QString& table);
    bool add(const QString& address, int level, const SlotSum& sum, QSqlError* error);

private:
    QSqlQuery& m_query;
};

} // namespace history::summary
