#pragma once

#include "runs/fetchoutcome.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <list>
#include <memory>

class DesktopServices;
class HostPauses;
class HttpClient;
class PageFetch;

// Fetches the pages of the searches whose turns come next while earlier ones are shown, so that a
// run of all searches overlaps its waits on the network. Fetches start in the order of the turns,
// at most MaxPerHost in flight to one host (as streams of one HTTP/2 connection where the site
// offers it) and MaxInFlight in all; the first fetch of a host goes alone until its answer has
// begun, so the next ones can share its connection. A search's turn takes what its own fetch gave,
// with every rule of a fetch; a fetch still under way then is finished at its turn, waiting and
// pumping events as GetResultCount does. Nothing of a fetch ahead reaches the user before its
// turn: this class only fetches. Origins that asked to wait (HostPauses) get no requests, and their
// fetches ahead stop at once.
//
// It needs no window, only a client and the desktop services' pumping. A client that fetches one
// address at a time (no HttpClient::start) gets no fetches ahead: every turn fetches then.
class FetchAhead {
public:
    using Id = quint64;
    struct Search {
        Id id;
        QByteArray address;
    };
    static constexpr int MaxInFlight = 8;
    static constexpr int MaxPerHost = 4;

    // userAgent: the user's own for today's form (requestHeadersFor); empty for the program's.
    FetchAhead(HttpClient& client, HostPauses& pauses, QString userAgent = {});
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // The searches whose turns come next, in their order, after those planned before; each with
    // an id of the caller's and its prepared address.
    void plan(const QList<Search>& searches);
    // Forgets a planned search and stops its fetch: the search was deleted or changed.
    void drop(Id id);
    // A search's turn: the outcome of its fetch ahead when that one fetched this very address,
    // else of a fetch made now.
    FetchOutcome take(Id id, const QByteArray& address, DesktopServices& services);

    // Requests under way now.
    int inFlight() const;

private:
    struct Entry;
    // Moves the fetches ahead on with what has arrived, and starts the next ones.
    void onProgress();
    void fill();
    void complete(Entry& entry);
    void stopPaused();
    std::list<Entry>::iterator find(Id id);

    HttpClient& m_client;
    HostPauses& m_pauses;
    QString m_userAgent;
    std::list<Entry> m_entries;
    // Hosts where a fetch has had its answer begin (or fail): the others may follow it.
    QSet<QString> m_opened;
    bool m_canStart = true;
    bool m_advancing = false;
};

// One fetch outside a run of all searches, under the same pauses: held back while its host asked
// to wait, noted when its answer asks to. The request says what requestHeadersFor() gives.
FetchOutcome fetchPolitely(const QByteArray& address, HttpClient& client, HostPauses& pauses,
                           DesktopServices& services, const QString& userAgent = {});
