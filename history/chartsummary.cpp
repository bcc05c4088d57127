/*
 * Keeps the chart table in step with the history file. attach either prepares the upsert that add
 * uses for each new stretch, or marks the table Missing; once want has been called, a Missing
 * table is built on a background thread. The build's end comes back on this object's thread
 * through built, which drops ends of stale generations and then asks the file to recheck. pieces
 * reads the sums at the coarsest level that fits a bucket. It reads every stretch from outcomes
 * when no level fits or the build has failed.
 */
#include "history/chartsummary.h"

#include "history/chartsums.h"
#include "history/filetime.h"
#include "history/summarybuild.h"
#include "runs/outcome.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

using namespace history::summary;

namespace {

// A NULL column, such as low, high or closing of a slot that holds only failures, becomes no value
// rather than 0.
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
    // An absent table is created at once only when outcomes has no row, since there is nothing to
    // sum; otherwise it stays Missing until a build fills it.
    bool there = present.contains(QStringLiteral("table chart"));
    if (!there) {
        // A new history, or one without stretches yet, has nothing to sum up.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM outcomes LIMIT 1"))) {
            *error = q.lastError();
            return false;
        }
        const bool empty = !q.next();
        q.finish();
        if (empty && !q.exec(shape().create)) {
            *error = q.lastError();
            return false;
        }
        there = empty;
    }
    if (!there) {
        // No upsert is prepared while the table is missing, so add returns at its state check
        // instead of writing.
        m_add.reset();
        m_state = State::Missing;
        if (m_wanted)
            startBuild();
        return true;
    }
    m_add = std::make_unique<QSqlQuery>(db);
    if (!m_add->prepare(Adder::sql(QStringLiteral("chart")))) {
        *error = m_add->lastError();
        return false;
    }
    // Only a change into Ready signals; an attach that finds the state already Ready sends
    // nothing.
    if (m_state != State::Ready) {
        m_state = State::Ready;
        // Told once the set-up is over, never in the middle of a write.
        QMetaObject::invokeMethod(this, &ChartSummary::ready, Qt::QueuedConnection);
    }
    return true;
}

void ChartSummary::detach()
{
    // m_failed is cleared so the next opened file may try a build again, and m_wanted stays set,
    // so an attach that finds the table missing starts one at once.
    stopBuild();
    m_add.reset();
    m_state = State::Closed;
    m_failed = false;
}

bool ChartSummary::add(const QString& address, qint64 firstRun, const std::optional<double>& count,
                       QSqlError* error)
{
    // While the table is being built, the build takes the stretch in.
    if (m_state != State::Ready)
        return true;
    Adder adder(*m_add);
    // The stretch goes into every level from 1 to Levels as a one-stretch sum that the upsert
    // merges into the slot's row; a count of 7 lowers low to 7 if it is lower, raises high if it
    // is higher, and makes closing 7.
    for (int level = 1; level <= Levels; ++level) {
        SlotSum sum{slotOf(firstRun, level), firstRun, {}, {}, {}, 0, {}};
        sum.add(firstRun, count);
        if (!adder.add(address, level, sum, error))
            return false;
    }
    return true;
}

void ChartSummary::want()
{
    m_wanted = true;
    if (m_state == State::Missing)
        startBuild();
}

bool ChartSummary::coming() const
{
    // After a failed build this is false, so readers stop waiting and pieces reads every stretch.
    return m_state == State::Missing && m_wanted && !m_failed;
}

void ChartSummary::startBuild()
{
    // One build at a time, and none after a failure until detach clears m_failed.
    if (m_thread || m_failed)
        return;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const int generation = ++m_generation;
    // The thread gets the file's path and its own copy of the cancel flag, and the generation ties
    // its result to this start.
    m_thread = QThread::create([this, path = m_file.path(), cancel = m_cancel, generation] {
        const Built result = build(path, *cancel);
        QMetaObject::invokeMethod(
            this, [this, generation, result] { built(generation, result.done, result.error); },
            Qt::QueuedConnection);
    });
    // The window's thread comes first.
    m_thread->start(QThread::LowPriority);
}

void ChartSummary::stopBuild()
{
    if (!m_thread)
        return;
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Raising the generation turns a call to built that this thread has already queued into a
    // no-op.
    ++m_generation;
}

void ChartSummary::built(int generation, bool done, const QString& error)
{
    // Ends of a build that stopBuild has cancelled are dropped here.
    if (generation != m_generation || !m_thread)
        return;
    // The thread queues this call as its last step, so the wait is short.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (done) {
        // The table is there: the file sees it, and so the stretches written from now on are
        // added here.
        m_file.recheck();
        return;
    }
    // After a failure no build starts again, and ready tells a waiting chart to read every stretch
    // instead.
    m_failed = true;
    m_file.fail(QStringLiteral("can't be summed up for the chart; a chart reads every run"),
                QSqlError(error));
    emit ready();
}

QList<history::ChartPiece> ChartSummary::pieces(const QString& address, qint64 bucketMs,
                                                bool* summarised)
{
    if (summarised)
        *summarised = false;
    if (!m_file.readable())
        return {};
    int level = 0;
    // Picks the highest level whose slot fits in a bucket: for a bucket of 3,600,000 ms, level 1
    // (1920 s) fits and level 2 (61,440 s) does not; under 1,920,000 ms level stays 0.
    for (int l = Levels; l >= 1; --l) {
        if (slotSeconds(l) * 1000 <= bucketMs) {
            level = l;
            break;
        }
    }
    // Without the table, a summed chart starts a build and comes back empty for now; only after a
    // failed build does it read outcomes instead.
    if (level > 0 && m_state != State::Ready) {
        if (!m_failed) {
            want();
            return {};
        }
        level = 0;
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
            // Rows hold seconds and pieces hold milliseconds; a summed piece spans one instant,
            // its slot's first run.
            p.first = p.last = q.value(0).toLongLong() * 1000;
            p.low = numberOf(q.value(1));
            p.high = numberOf(q.value(2));
            p.closing = numberOf(q.value(3));
            p.failures = q.value(4).toInt();
            p.firstFailure = q.value(5).toLongLong() * 1000;
        } else {
            const std::optional<qint64> first = history::secondsOfIso(q.value(0).toString());
            const std::optional<qint64> last = history::secondsOfIso(q.value(1).toString());
            // Rows whose times don't parse are skipped, not counted as failures.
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
    // A failed prepare, a failed exec or an error during the read reports to the file and returns
    // nothing rather than a partial list.
    if (!done || q.lastError().isValid()) {
        m_file.readFailed(q);
        return {};
    }
    if (summarised)
        *summarised = level > 0;
    return pieces;
}
