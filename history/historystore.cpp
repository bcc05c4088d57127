/*
 * Each change (a run, a seen count, a pause or resume, a stopped-working mark or an address move)
 * is queued as a Write in m_waiting, and flush at once opens the file and has writeWaiting apply
 * the whole queue in one transaction through the table stores. Outside a batch each flush commits
 * its own transaction. Inside one, the transaction stays open, written Writes move to
 * m_uncommitted, and commit ends it from endBatch, the timer or the destructor. A locked file
 * leaves the queue for the next write or for the chart's ready signal, and a failed batch puts
 * m_uncommitted back ahead of m_waiting. Reads of seen, stopped and paused look at the queue
 * first, so a change not yet written still counts.
 */
#include "history/historystore.h"

#include "history/chartsums.h"
#include "runs/counttext.h"
#include "runs/outcome.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// Runs kept while another program holds the file; beyond this the oldest go.
constexpr qsizetype kMaxWaiting = 100000;
// Stretches read at a time while looking for a search's latest run that worked.
constexpr int kFailuresPage = 32;

} // namespace

// m_clock is declared before m_file, so the file's time lambda finds it set; each table store is
// built on m_file, which is declared ahead of them.
HistoryStore::HistoryStore(QString path, Clock clock)
    : m_clock(std::move(clock)), m_file(std::move(path), [this] { return now(); }),
      m_stretches(m_file), m_seen(m_file), m_stopped(m_file), m_paused(m_file), m_chart(m_file)
{
    // A batch transaction can't outlive the connection, so closing the file hands its writes back
    // to the queue.
    m_file.setOnClose([this] { letGo(); });
    m_file.setOnNoticeChange([this] { emit noticeChanged(); });
    // Started by writeWaiting when it opens a batch transaction, so a long batch commits at most
    // one interval after its first write.
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(2000);
    connect(&m_commitTimer, &QTimer::timeout, this, &HistoryStore::commit);
    // While the sums were being built, a busy write was kept without telling, so the kept writes
    // get their try here.
    connect(&m_chart, &ChartSummary::ready, this, [this] {
        // Runs that met the build's last step were kept for now.
        if (!m_waiting.isEmpty())
            flush();
        emit chartReady();
    });
}

HistoryStore::~HistoryStore()
{
    // A failed busy commit puts the batch's writes back in m_waiting, so the flush below gives
    // them one more chance; whatever still waits after it is lost and counted in the log.
    commit();
    if (!m_waiting.isEmpty())
        flush();
    if (!m_waiting.isEmpty()) {
        const QString lost =
            counttext::counted(double(m_waiting.size()), QStringLiteral("%1 run was not written"),
                               QStringLiteral("%1 runs were not written"));
        qWarning().noquote() << QStringLiteral(
                                    "Run history %1 was in use by another program to the end; %2")
                                    .arg(QDir::toNativeSeparators(path()), lost);
    }
    // Cleared before closing, so the close calls back into neither letGo nor the signal while the
    // store is being destroyed.
    m_file.setOnClose({});
    m_file.setOnNoticeChange({});
    m_file.close();
}

void HistoryStore::setEnabled(bool on)
{
    // Switching off drops the queue rather than keeping it for a later switch on.
    if (!on) {
        commit();
        m_file.close();
        m_waiting.clear();
    }
    m_file.setEnabled(on);
}

void HistoryStore::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime HistoryStore::now() const
{
    // The seconds are truncated, so 12:00:05.9 becomes 12:00:05.
    const QDateTime t = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // The file keeps whole seconds; so does everything read back from it.
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch(), Qt::UTC);
}

qint64 HistoryStore::slotSeconds(int level)
{
    return history::summary::slotSeconds(level);
}

bool HistoryStore::record(const QString& address, const QString& name, const FetchOutcome& outcome)
{
    if (!m_file.isEnabled())
        return false;
    return queue({Write::Run, address, name, outcome, 0, now(), {}});
}

bool HistoryStore::setSeen(const QString& address, double count)
{
    if (!m_file.isEnabled())
        return false;
    return queue({Write::SetSeen, address, {}, {}, count, now(), {}});
}

bool HistoryStore::setPaused(const QString& address, bool paused)
{
    if (!m_file.isEnabled())
        return false;
    return queue({paused ? Write::Pause : Write::Resume, address, {}, {}, 0, now(), {}});
}

bool HistoryStore::moveAddress(const QString& from, const QString& to)
{
    // Moving an address onto itself queues nothing and returns false.
    if (!m_file.isEnabled() || from == to)
        return false;
    return queue({Write::Move, from, to, {}, 0, now(), {}});
}

bool HistoryStore::queue(Write write)
{
    m_waiting.append(std::move(write));
    // The cap counts the open batch too, but only m_waiting gives up its oldest; one Write comes
    // in per call, so at most one goes.
    if (m_waiting.size() + m_uncommitted.size() > kMaxWaiting) {
        m_waiting.removeFirst();
        m_file.fail(QStringLiteral("has been in use by another program for too long; the oldest "
                                   "runs kept for it are dropped"),
                    QSqlError());
    }
    return flush();
}

// True only when the whole queue reached the file, either committed or added to the batch's open
// transaction.
bool HistoryStore::flush()
{
    m_file.noticeRemoval();
    bool setAside = false;
    bool triedAgain = false;
    for (;;) {
        const Trouble opened = m_file.open();
        // Locked by another program: the queue stays for the next try.
        if (opened == Trouble::Busy)
            return false;
        // Any other open failure drops the queue, since those writes could not be written anyway.
        if (opened != Trouble::None) {
            m_waiting.clear();
            return false;
        }
        QSqlError error;
        const Trouble trouble = writeWaiting(&error);
        if (trouble == Trouble::None) {
            m_file.written();
            return true;
        }
        // A damaged or foreign file is moved aside once and the loop writes into a fresh one.
        if (!setAside && (trouble == Trouble::Damaged || trouble == Trouble::Foreign) &&
            m_file.moveAside(trouble, error)) {
            setAside = true;
            continue;
        }
        // A transaction that began before another connection's commit can't write: a new one can.
        if (trouble == Trouble::Busy && !triedAgain) {
            triedAgain = true;
            continue;
        }
        if (trouble == Trouble::Busy) {
            // The build of the chart's sums holds the lock for a moment; it writes what waits
            // once it is done.
            if (!m_chart.building())
                m_file.tellBusy(error);
            return false;
        }
        m_file.failWrite(QStringLiteral("can't be written"), error);
        m_waiting.clear();
        m_file.close();
        return false;
    }
}

// The timer stops because no transaction is left to commit. Writes [A, B] in the transaction and
// [C] waiting become [A, B, C].
void HistoryStore::rollBack()
{
    m_commitTimer.stop();
    if (m_inTransaction)
        m_file.rollback();
    m_inTransaction = false;
    // What the transaction held goes back ahead of what waits.
    m_waiting = m_uncommitted + m_waiting;
    m_uncommitted.clear();
}

void HistoryStore::letGo()
{
    if (m_inTransaction)
        rollBack();
    m_commitTimer.stop();
}

// Returns None at once when nothing waits, without touching the file.
HistoryStore::Trouble HistoryStore::writeWaiting(QSqlError* error)
{
    if (m_waiting.isEmpty())
        return Trouble::None;
    const auto trouble = [&](const QSqlError& e) { return HistoryFile::troubleOf(e, error); };
    // Every write is a transaction, begun by a look at the tables: the chart's sums may appear at
    // any moment, and a stretch goes into them once, either here or by their build.
    bool ownTransaction = false;
    if (!m_inTransaction) {
        if (!m_file.begin(error))
            return trouble(*error);
        if (m_batchDepth > 0) {
            m_inTransaction = true;
            m_commitTimer.start();
        } else {
            ownTransaction = true;
        }
    }
    // An own transaction only rolls back, leaving m_waiting to be tried again. In a batch,
    // rollBack also returns the earlier writes of the same transaction to the front of the queue.
    const auto undo = [&] {
        if (ownTransaction)
            m_file.rollback();
        else
            rollBack();
    };
    // Another program may have changed the file since it was opened.
    if (const Trouble t = m_file.check(error); t != Trouble::None) {
        undo();
        return t;
    }
    // The first failing Write stops the loop, and the whole transaction goes.
    for (const Write& w : std::as_const(m_waiting)) {
        if (!writeOne(w, error)) {
            const QSqlError e = *error;
            undo();
            return trouble(e);
        }
    }
    if (ownTransaction && !m_file.commit(error)) {
        const QSqlError e = *error;
        m_file.rollback();
        return trouble(e);
    }
    // A batch keeps what it wrote, so a failed commit can queue it again.
    if (m_inTransaction)
        m_uncommitted += m_waiting;
    m_waiting.clear();
    return Trouble::None;
}

// Run is the kind left over after every other one is checked. A failing step stops the steps after
// it, and the caller undoes the transaction.
bool HistoryStore::writeOne(const Write& w, QSqlError* error)
{
    if (w.kind == Write::SetSeen)
        return m_seen.set(w.address, w.count, w.at, error);
    if (w.kind == Write::SetStopped)
        return m_stopped.set(w.address, w.stopped, error);
    if (w.kind == Write::ClearStopped)
        return m_stopped.clear(w.address, error);
    if (w.kind == Write::Pause || w.kind == Write::Resume)
        return m_paused.set(w.address, w.kind == Write::Pause, w.at, error);
    if (w.kind == Write::Move)
        return move(w.address, w.name, error);
    bool began = false;
    // Only a stretch that began here goes into the chart's sums; a run that lengthens the latest
    // stretch adds nothing there. Every run then goes to m_seen.
    return m_stretches.write(w.address, w.name, w.outcome, w.at, &began, error) &&
           (!began || m_chart.add(w.address, w.at.toSecsSinceEpoch(),
                                  numericValue(w.outcome.result), error)) &&
           m_seen.noteRun(w.address, w.outcome.result, w.at, error);
}

// In each table, UPDATE OR IGNORE skips rows that would clash with a row of the target address,
// and the DELETE then removes those leftovers, so the target's own rows win.
bool HistoryStore::move(const QString& from, const QString& to, QSqlError* error)
{
    QSqlQuery q(m_file.db());
    const auto run = [&](const QString& sql, const QStringList& values) {
        if (!q.prepare(sql)) {
            *error = q.lastError();
            return false;
        }
        for (const QString& value : values)
            q.addBindValue(value);
        const bool done = q.exec();
        if (!done)
            *error = q.lastError();
        // finish frees the statement, so the next prepare can reuse q.
        q.finish();
        return done;
    };
    const HistoryTable* tables[] = {&m_stretches, &m_chart, &m_seen, &m_paused, &m_stopped};
    for (const HistoryTable* table : tables) {
        // The table names are the program's own.
        const QString name = table->shape().name;
        if (!run(QStringLiteral("UPDATE OR IGNORE %1 SET address = ? WHERE address = ?").arg(name),
                 {to, from}) ||
            !run(QStringLiteral("DELETE FROM %1 WHERE address = ?").arg(name), {from}))
            return false;
    }
    m_seen.forget(from);
    return true;
}

QList<Stretch> HistoryStore::stretches(const QString& address, int limit, qint64 before)
{
    return m_stretches.stretches(address, limit, before);
}

QList<Stretch> HistoryStore::stretchesSince(const QString& address, qint64 from)
{
    return m_stretches.stretchesSince(address, from);
}

std::optional<HistoryStore::Extent> HistoryStore::extent(const QString& address)
{
    return m_stretches.extent(address);
}

QList<history::ChartPiece> HistoryStore::chartPieces(const QString& address, qint64 bucketMs,
                                                     bool* summarised)
{
    return m_chart.pieces(address, bucketMs, summarised);
}

void HistoryStore::prepareChart()
{
    m_chart.want();
    m_file.readable();
}

std::optional<history::Seen> HistoryStore::seen(const QString& address)
{
    // One still waiting for the file is the latest word.
    for (auto w = m_waiting.crbegin(); w != m_waiting.crend(); ++w) {
        if (w->kind == Write::SetSeen && w->address == address)
            return history::Seen{w->count, w->at};
    }
    return m_seen.seen(address);
}

std::optional<history::Stopped> HistoryStore::stopped(const QString& address)
{
    // The newest pending SetStopped or ClearStopped for the address decides, ahead of the table.
    for (auto w = m_waiting.crbegin(); w != m_waiting.crend(); ++w) {
        if (w->address != address)
            continue;
        if (w->kind == Write::SetStopped)
            return w->stopped;
        if (w->kind == Write::ClearStopped)
            return std::nullopt;
    }
    return m_stopped.stopped(address);
}

QSet<QString> HistoryStore::stoppedAddresses()
{
    QSet<QString> addresses = m_stopped.addresses();
    // Replayed oldest first, so a clear queued after a set removes the address again.
    for (const Write& w : std::as_const(m_waiting)) {
        if (w.kind == Write::SetStopped)
            addresses.insert(w.address);
        else if (w.kind == Write::ClearStopped)
            addresses.remove(w.address);
    }
    return addresses;
}

HistoryStore::Working HistoryStore::noteWorking(const QString& address, const FetchOutcome& outcome)
{
    Working working;
    // Disabled: both before and after stay empty and nothing is queued.
    if (!m_file.isEnabled())
        return working;
    working.before = stopped(address);
    if (!history::failed(outcome)) {
        // A working run clears a stored stop, and after stays empty.
        if (working.before)
            queue({Write::ClearStopped, address, {}, {}, 0, now(), {}});
        return working;
    }
    // Told once: until it works again.
    if (working.before) {
        working.after = working.before;
        return working;
    }
    QList<Stretch> failures;
    // Pages go from the latest stretch back, 32 at a time, each older than the last one's id,
    // until a stretch that worked or a short page. Two full failing pages and a third that works
    // at index 4 give 68 failures.
    for (qint64 before = 0;;) {
        const QList<Stretch> page = m_stretches.stretches(address, kFailuresPage, before);
        const auto worked = std::find_if(
            page.begin(), page.end(), [](const Stretch& s) { return !history::failed(s.outcome); });
        failures.append(QList<Stretch>(page.begin(), worked));
        if (worked != page.end() || page.size() < kFailuresPage)
            break;
        before = page.back().id;
    }
    working.after = history::stoppedWorking(failures);
    if (working.after)
        queue({Write::SetStopped, address, {}, {}, 0, now(), *working.after});
    return working;
}

std::optional<double> HistoryStore::latestCount(const QString& address)
{
    return m_stretches.latestCount(address);
}

bool HistoryStore::markSeen(const QString& address)
{
    // Without a count, false comes back and nothing is queued.
    const std::optional<double> latest = latestCount(address);
    return latest && setSeen(address, *latest);
}

std::optional<history::NewSince> HistoryStore::newSince(const QString& address)
{
    return history::newSince(latestCount(address), seen(address));
}

bool HistoryStore::isPaused(const QString& address)
{
    // The newest pending Pause or Resume for the address decides.
    for (auto w = m_waiting.crbegin(); w != m_waiting.crend(); ++w) {
        if ((w->kind == Write::Pause || w->kind == Write::Resume) && w->address == address)
            return w->kind == Write::Pause;
    }
    return m_paused.paused(address);
}

void HistoryStore::beginBatch()
{
    ++m_batchDepth;
}

void HistoryStore::endBatch()
{
    // An unmatched end leaves the depth at zero; only the outermost end commits.
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        commit();
}

void HistoryStore::commit()
{
    m_commitTimer.stop();
    // With no batch transaction open there is nothing to commit.
    if (!m_inTransaction)
        return;
    QSqlError error;
    if (m_file.commit(&error)) {
        m_inTransaction = false;
        m_uncommitted.clear();
        return;
    }
    // rollBack puts the batch's writes back in the queue ahead of the rest. troubleOf only sorts
    // the error: when it is busy they stay, and anything else drops them and closes the file.
    rollBack();
    QSqlError told;
    if (HistoryFile::troubleOf(error, &told) == Trouble::Busy) {
        if (!m_chart.building())
            m_file.tellBusy(error);
        return;
    }
    m_file.failWrite(QStringLiteral("can't be written"), error);
    m_waiting.clear();
    m_file.close();
}
