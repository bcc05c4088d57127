#include "watch/watcher.h"

#include "history/alerts.h"
#include "history/historystore.h"
#include "list/afterrun.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "runs/fetchahead.h"
#include "runs/mstuff.h"
#include "runs/outcome.h"
#include "watch/pass.h"
#include "watch/settings.h"

#include <tuple>

Watcher::Watcher(DesktopServices& services, HttpClient& client, HistoryStore& history,
                 SearchListModel& model, QObject* parent)
    : QObject(parent), m_services(services), m_history(history), m_model(model),
      m_client(client, m_closed), m_pauses(&QDateTime::currentDateTimeUtc, client.holdsFile())
{
    // A row deleted or changed during a run of all searches drops its fetch ahead.
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_pass)
            m_pass->dropStale(0, m_model.rowCount());
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_pass)
            m_pass->dropStale(0, m_model.rowCount());
    });
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (m_pass)
                    m_pass->dropStale(topLeft.row(), bottomRight.row());
            });
}

Watcher::~Watcher() = default;

FetchOutcome Watcher::fetch(const QString& address)
{
    return fetchPolitely(address.toLocal8Bit(), m_client, m_pauses, m_services,
                         settings::read(m_services, settings::UserAgent));
}

std::optional<RowRun> Watcher::runRow(const QPersistentModelIndex& row)
{
    RowRun run;
    const quint64 started = ++m_runsStarted;
    run.atTurn = m_pass && m_turn.isValid() && m_turn == row;
    m_turn = QPersistentModelIndex();
    // Its page fetched ahead may be older than what this run finds.
    if (m_pass && !run.atTurn)
        m_pass->drop(row);
    const QString stored = m_model.row(row.row()).address;
    const QString prepared = PrepareAddress(stored);
    run.fetched =
        run.atTurn ? m_pass->take(row, prepared.toLocal8Bit(), m_services) : fetch(prepared);
    // A run by itself is a pass of its own: what the client learnt is written down now.
    if (!run.atTurn)
        m_client.flush();
    // A row deleted during its fetch takes no outcome; nor does any once closed.
    if (!row.isValid() || m_closed)
        return std::nullopt;
    // A run of the row by itself during its turn's wait found a newer page.
    if (run.atTurn && shownStart(row) > started)
        return std::nullopt;
    if (m_pass)
        setShownStart(row, started);
    run.row = rowAfterRun(m_model.row(row.row()), m_services.CurrentTimeText(), run.fetched.result);
    m_model.replaceRow(row.row(), run.row);
    std::tie(run.stoppedBefore, run.stopped) = noteRun(stored, run.row.name, run.fetched);
    if (!run.stoppedBefore && run.stopped)
        emit stoppedWorking(row, run.row, *run.stopped);
    run.alert = alertsAfterRun(stored, run.fetched.result, run.fresh);
    if (run.alert) {
        emit alertDue(row, run.row, run.fresh);
        run.row.icon = RowIcon::Alert;
        if (row.isValid())
            m_model.replaceRow(row.row(), run.row);
    }
    return run;
}

void Watcher::runAll(const Turn& turn, const Turn& passedOver)
{
    if (m_pass)
        return;
    HistoryStore::Batch historyBatch(m_history);
    Pass pass(m_model, m_client, m_pauses, settings::read(m_services, settings::UserAgent),
              [this](const SavedSearch& row) { return isPaused(row.address); });
    m_pass = &pass;
    // Only a turn asks, and a run started before the pass can't end within it.
    m_shownStarts.clear();
    m_stopping = false;
    for (int i = 0; i < m_model.rowCount() && !m_closed && !m_stopping;) {
        const QPersistentModelIndex current = m_model.index(i, 0);
        if (isPaused(m_model.row(i).address)) {
            if (passedOver)
                passedOver(current);
        } else {
            m_turn = current;
            turn(current);
            m_turn = QPersistentModelIndex();
        }
        // Go on after the row just run, wherever rows added or deleted meanwhile have moved it;
        // when it went itself, the row that took its place is next.
        if (current.isValid())
            i = current.row() + 1;
    }
    m_pass = nullptr;
    m_stopping = false;
    m_shownStarts.clear();
    m_client.flush();
}

void Watcher::stop()
{
    if (m_pass)
        m_stopping = true;
}

void Watcher::close()
{
    m_closed = true;
}

std::pair<std::optional<history::Stopped>, std::optional<history::Stopped>>
Watcher::noteRun(const QString& address, const QString& name, const FetchOutcome& outcome)
{
    m_history.record(address, name, outcome);
    const HistoryStore::Working working = m_history.noteWorking(address, outcome);
    emit runNoted(address);
    forgetNew(address);
    return {working.before, working.after};
}

bool Watcher::alertsAfterRun(const QString& stored, const QString& result,
                             std::optional<history::NewSince>& fresh)
{
    const bool asks = asksForAlert(stored);
    const std::int32_t count = alertCount(result);
    // The history is read only for a run that may sound.
    if (asks && count > 0) {
        fresh = m_history.newSince(stored);
        m_new.insert(stored, fresh.has_value());
    }
    return history::soundsAlert(settings::read(m_services, settings::AlertOn), asks, count, fresh);
}

bool Watcher::isNew(const QString& address) const
{
    const auto known = m_new.constFind(address);
    if (known != m_new.constEnd())
        return *known;
    const bool fresh = m_history.newSince(address).has_value();
    m_new.insert(address, fresh);
    return fresh;
}

void Watcher::forgetNew(const QString& address)
{
    m_new.remove(address);
    for (int i = 0; i < m_model.rowCount(); ++i) {
        if (m_model.row(i).address == address)
            m_model.boldChanged(i);
    }
    emit newChanged(address);
}

void Watcher::moveHistory(const QString& from, const QString& to)
{
    if (m_closed || from == to)
        return;
    // The session's own pause goes too, should the history not be written now.
    const bool paused = isPaused(from) || isPaused(to);
    m_history.moveAddress(from, to);
    m_paused.remove(from);
    m_paused.insert(to, paused);
    for (int i = 0; i < m_model.rowCount(); ++i) {
        if (m_model.row(i).address == to)
            m_model.pausedChanged(i);
    }
    forgetNew(from);
    forgetNew(to);
}

quint64 Watcher::shownStart(const QPersistentModelIndex& row) const
{
    for (const auto& [shown, started] : m_shownStarts) {
        if (shown == row)
            return started;
    }
    return 0;
}

void Watcher::setShownStart(const QPersistentModelIndex& row, quint64 started)
{
    std::erase_if(m_shownStarts,
                  [&](const auto& shown) { return !shown.first.isValid() || shown.first == row; });
    m_shownStarts.emplace_back(row, started);
}

bool Watcher::markSeen(const QString& address)
{
    if (m_closed || !m_history.markSeen(address))
        return false;
    forgetNew(address);
    return true;
}

bool Watcher::isPaused(const QString& address) const
{
    const auto known = m_paused.constFind(address);
    if (known != m_paused.constEnd())
        return *known;
    const bool paused = m_history.isPaused(address);
    m_paused.insert(address, paused);
    return paused;
}

bool Watcher::setPaused(const QString& address, bool paused)
{
    if (m_closed || isPaused(address) == paused)
        return false;
    m_history.setPaused(address, paused);
    m_paused.insert(address, paused);
    for (int i = 0; i < m_model.rowCount(); ++i) {
        if (m_model.row(i).address != address)
            continue;
        // Its page fetched ahead would never be taken.
        if (paused && m_pass)
            m_pass->drop(m_model.index(i, 0));
        m_model.pausedChanged(i);
    }
    return true;
}

void Watcher::remindAlerts(const std::function<void()>& sound)
{
    // Closing during one reminder sounds no more of them.
    const history::AlertOn rule = settings::read(m_services, settings::AlertOn);
    for (int i = 0; i < m_model.rowCount() && !m_closed; ++i) {
        const SavedSearch& row = m_model.row(i);
        if (row.icon == RowIcon::Alert && !isPaused(row.address) &&
            history::remindsOfAlert(rule, row.icon, isNew(row.address)))
            sound();
    }
}
