#include "history/chartsummary.h"

#include "history/chartsums.h"
#include "history/filetime.h"
#include "runs/outcome.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace history::summary;

namespace {

std::optional<double> numberOf(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

} // namespace

ChartSummary::ChartSummary(HistoryFile& file) : m_file(file)
{
    m_file.addTable(*this);
}

ChartSummary::~ChartSummary()
{
    m_file.removeTable(*this);
}

const TableShape& ChartSummary::shape() const
{
    static const TableShape chart{
        QStringLiteral("chart"),
        createSql(QStringLiteral("TABLE chart")),
        {"address", "level", "slot", "first_run", "low", "high", "closing", "failures",
         "first_failure"},
        {"low", "high", "closing", "first_failure"},
        {"address", "level", "slot"},
    };
    return chart;
}

bool ChartSummary::attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error)
{
    QSqlQuery make(db);
    const bool made = !present.contains(QStringLiteral("table chart"));
    if (made && !make.exec(shape().create)) {
        *error = make.lastError();
        return false;
    }
    m_add = std::make_unique<QSqlQuery>(db);
    if (!m_add->prepare(Adder::sql(QStringLiteral("chart")))) {
        *error = m_add->lastError();
        return false;
    }
    return !made || rebuild(db, error);
}

void ChartSummary::detach()
{
    m_add.reset();
}

bool ChartSummary::rebuild(QSqlDatabase& db, QSqlError* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT address, first_run, result FROM outcomes ORDER BY id"))) {
        *error = q.lastError();
        return false;
    }
    while (q.next()) {
        const std::optional<qint64> first = history::secondsOfIso(q.value(1).toString());
        if (first &&
            !add(q.value(0).toString(), *first, numericValue(q.value(2).toString()), error))
            return false;
    }
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

bool ChartSummary::add(const QString& address, qint64 firstRun, const std::optional<double>& count,
                       QSqlError* error)
{
    Adder adder(*m_add);
    for (int level = 1; level <= Levels; ++level) {
        SlotSum sum{slotOf(firstRun, level), firstRun, {}, {}, {}, 0, {}};
        sum.add(firstRun, count);
        if (!adder.add(address, level, sum, error))
            return false;
    }
    return true;
}

QList<history::ChartPiece> ChartSummary::pieces(const QString& address, qint64 bucketMs,
                                                bool* summarised)
{
    if (summarised)
        *summarised = false;
    if (!m_file.readable())
        return {};
    int level = 0;
    for (int l = Levels; l >= 1; --l) {
        if (slotSeconds(l) * 1000 <= bucketMs) {
            level = l;
            break;
        }
    }
    QList<history::ChartPiece> pieces;
    QSqlQuery q(m_file.db());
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
            const std::optional<qint64> first = history::secondsOfIso(q.value(0).toString());
            const std::optional<qint64> last = history::secondsOfIso(q.value(1).toString());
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
        m_file.readFailed(q);
        return {};
    }
    if (summarised)
        *summarised = level > 0;
    return pieces;
}
