/*
 * Keeps one Entry per planned search, in turn order, in m_entries. Each entry is not started (no
 * fetch), then in flight (a fetch but no outcome), then settled (an outcome, fetch reset). fill
 * starts fetches within the limits and pauses, the client's progress callback runs onProgress to
 * advance them, and take hands a search its outcome or finishes its fetch there. stopPaused resets
 * the fetches of paused origins back to not started, so fill restarts them once the pause ends.
 * m_opened raises a host's limit from one fetch to MaxPerHost.
 */
#include "runs/fetchahead.h"

#include "runs/hostpauses.h"
#include "runs/httpclient.h"
#include "runs/resultcount.h"

#include <QHash>
#include <algorithm>
#include <optional>

struct FetchAhead::Entry {
    Id id;
    QByteArray address;
    QString host;
    QString origin;
    // Under way while it has no outcome yet; none before it starts.
    std::unique_ptr<PageFetch> fetch;
    std::optional<FetchOutcome> outcome;
    // Being finished by its turn; dropped meanwhile.
    bool atTurn = false;
    bool dropped = false;

    bool inFlight() const { return fetch && !outcome; }
};

FetchAhead::FetchAhead(HttpClient& client, HostPauses& pauses, QString userAgent)
    : m_client(client), m_pauses(pauses), m_userAgent(std::move(userAgent))
{
    m_client.setOnProgress([this] { onProgress(); });
}

FetchAhead::~FetchAhead()
{
    // The callback is cleared first, so the client no longer calls into this object while its
    // fetches are destroyed.
    m_client.setOnProgress({});
    // The transfers still under way stop here.
    m_entries.clear();
}

void FetchAhead::plan(const QList<Search>& searches)
{
    for (const Search& search : searches)
        m_entries.push_back({search.id,
                             search.address,
                             HostPauses::hostOf(search.address),
                             HostPauses::originOf(search.address),
                             nullptr,
                             {}});
    fill();
    m_client.poll();
}

void FetchAhead::drop(Id id)
{
    const auto entry = find(id);
    if (entry == m_entries.end())
        return;
    // take is still using this entry while its fetch finishes and pumps events. Erasing it here
    // would leave take's iterator dangling, so it is only marked; fill skips it, and take erases
    // it afterwards.
    if (entry->atTurn) {
        entry->dropped = true;
        return;
    }
    m_entries.erase(entry);
    fill();
}

int FetchAhead::inFlight() const
{
    int count = 0;
    for (const Entry& entry : m_entries)
        count += entry.inFlight() ? 1 : 0;
    return count;
}

FetchOutcome FetchAhead::take(Id id, const QByteArray& address, DesktopServices& services)
{
    // What arrived meanwhile first: it may settle this very fetch.
    m_client.poll();
    auto entry = find(id);
    // The entry was planned for an older address. It is discarded, and the search is fetched
    // afresh below.
    if (entry != m_entries.end() && entry->address != address) {
        m_entries.erase(entry);
        entry = m_entries.end();
    }
    if (entry != m_entries.end() && entry->outcome) {
        const FetchOutcome outcome = *entry->outcome;
        m_entries.erase(entry);
        fill();
        return outcome;
    }
    if (const auto held = m_pauses.heldBack(address)) {
        if (entry != m_entries.end())
            m_entries.erase(entry);
        fill();
        return *held;
    }
    // Nothing was planned for this search. fill runs first, so fetches ahead for later turns
    // proceed while this one is fetched directly.
    if (entry == m_entries.end()) {
        fill();
        return fetchPolitely(address, m_client, m_pauses, services, m_userAgent);
    }

    // Under way, or not started (the client fetches one address at a time, or the limits held it
    // back): finished now, with the waits and pumps of any fetch.
    if (!entry->fetch)
        entry->fetch = std::make_unique<PageFetch>(m_client, address,
                                                   requestHeadersFor(address, m_userAgent), false);
    // Marked, onProgress neither advances nor completes this fetch, and drop only marks the entry.
    entry->atTurn = true;
    const FetchOutcome fetched = entry->fetch->finish(services);
    const FetchOutcome outcome =
        m_pauses.note(address, fetched, entry->fetch->retryAfter(), entry->fetch->finalAddress());
    m_opened.insert(entry->host);
    m_entries.erase(entry);
    // note may have just paused this origin, so fetches ahead to it stop here.
    stopPaused();
    fill();
    return outcome;
}

void FetchAhead::onProgress()
{
    // A progress call that arrives while one is already running returns at once, so m_entries is
    // never walked by two calls at the same time.
    if (m_advancing)
        return;
    m_advancing = true;
    for (Entry& entry : m_entries) {
        if (!entry.inFlight())
            continue;
        // The fetch at its turn reads for itself.
        if (!entry.atTurn)
            entry.fetch->advance();
        // Once the answer has begun (or failed), other fetches to this host may share its
        // connection.
        if (!entry.fetch->opening())
            m_opened.insert(entry.host);
        if (!entry.atTurn && entry.fetch->over())
            complete(entry);
    }
    stopPaused();
    fill();
    m_advancing = false;
}

void FetchAhead::complete(Entry& entry)
{
    // The pauses learn from the fetch's outcome, retry time and final address. Resetting the fetch
    // then frees its transfer.
    entry.outcome = m_pauses.note(entry.address, entry.fetch->outcome(), entry.fetch->retryAfter(),
                                  entry.fetch->finalAddress());
    entry.fetch.reset();
}

void FetchAhead::stopPaused()
{
    for (Entry& entry : m_entries) {
        if (entry.inFlight() && !entry.atTurn && m_pauses.paused(entry.origin))
            entry.fetch.reset();
    }
}

void FetchAhead::fill()
{
    // Once a client has refused to start a fetch, no further fetch ahead is tried.
    if (!m_canStart)
        return;
    int total = 0;
    QHash<QString, int> perHost;
    for (const Entry& entry : m_entries) {
        if (entry.inFlight()) {
            ++total;
            ++perHost[entry.host];
        }
    }
    for (Entry& entry : m_entries) {
        if (total >= MaxInFlight)
            return;
        if (entry.fetch || entry.outcome || entry.dropped || m_pauses.paused(entry.origin))
            continue;
        // For example, with one fetch in flight to an unopened host, a second fetch to that host
        // waits even though the total is only 1. After the host has opened, up to MaxPerHost go at
        // once.
        const int limit = m_opened.contains(entry.host) ? MaxPerHost : 1;
        if (perHost.value(entry.host) >= limit)
            continue;
        entry.fetch = std::make_unique<PageFetch>(
            m_client, entry.address, requestHeadersFor(entry.address, m_userAgent), true);
        // The client cannot fetch ahead, so every fetch happens at its own turn from now on.
        if (!entry.fetch->started()) {
            // A client that fetches one address at a time: each turn fetches then.
            entry.fetch.reset();
            m_canStart = false;
            return;
        }
        ++total;
        ++perHost[entry.host];
    }
}

std::list<FetchAhead::Entry>::iterator FetchAhead::find(Id id)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [id](const Entry& entry) { return entry.id == id; });
}

FetchOutcome fetchPolitely(const QByteArray& address, HttpClient& client, HostPauses& pauses,
                           DesktopServices& services, const QString& userAgent)
{
    // A held-back outcome is returned without sending any request.
    if (const auto held = pauses.heldBack(address))
        return *held;
    PageFetch fetch(client, address, requestHeadersFor(address, userAgent), false);
    const FetchOutcome fetched = fetch.finish(services);
    return pauses.note(address, fetched, fetch.retryAfter(), fetch.finalAddress());
}
