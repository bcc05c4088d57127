#pragma once

#include "runs/httpclient.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <functional>

// An in-memory HTTP client: serves the given pages in reads of the given sizes; an address with
// no page fails to open. Every session reads the page as it was when the session opened.
class ScriptedHttpClient : public HttpClient {
public:
    using HttpClient::open;
    using HttpClient::start;
    std::unique_ptr<HttpSession> open(const QByteArray& address,
                                      const RequestHeaders& headers) override;
    QString openFailure() const override { return m_openFailure; }
    // Only when startsAhead is set.
    std::unique_ptr<HttpSession> start(const QByteArray& address,
                                       const RequestHeaders& headers) override;
    void poll() override { tick(); }
    void setOnProgress(std::function<void()> hook) override { m_onProgress = std::move(hook); }
    void flush() override { ++flushes; }
    QString holdsFile() const override { return holds; }

    // Bodies by address, exactly as fetched.
    QMap<QByteArray, QByteArray> pages;
    // The final status of a page by address; a page without one has none.
    QMap<QByteArray, int> statuses;
    // The final answer's Retry-After by address.
    QMap<QByteArray, QByteArray> retryAfters;
    // Where an address's redirects ended, by address; the address itself without one.
    QMap<QByteArray, QByteArray> finalAddresses;
    // What holdsFile() gives.
    QString holds;
    // Why, by address: for a page, why its body ended early, told once it has been read to its
    // end; for an address without a page, why it could not be opened.
    QMap<QByteArray, QString> failures;
    // The sizes of the reads of every session in turn, the last one repeating; a read never
    // returns more than asked for.
    QList<qsizetype> readSizes{ReadSize};

    // When set, start() hands out sessions that move on in ticks, as if over a network: a session
    // opens openTicks ticks after it started, and each of its reads is ready a tick after the one
    // before. A tick passes at every poll() and at every turn of a session's wait.
    bool startsAhead = false;
    int openTicks = 0;
    // The open ticks of an address, when not openTicks.
    QMap<QByteArray, int> openTicksOf;
    int ticks = 0;
    void tick();

    // Runs at the start of every open (and every start), before the outcome is known.
    std::function<void(const QByteArray& address)> onOpen;
    // Runs in every read before it returns, with the address and the number of the read from 0.
    std::function<void(const QByteArray& address, int read)> onRead;

    // Times the client was asked to write down what it keeps.
    int flushes = 0;
    // Every address asked for, in order, and what each request said.
    QList<QByteArray> opened;
    QList<RequestHeaders> requestHeaders;
    // Sessions open right now, and reads made by all sessions.
    int openSessions = 0;
    int reads = 0;
    // The most sessions open at once, in all and to one host.
    int mostOpen = 0;
    int mostOpenToAHost = 0;
    // Sessions closed before their first read, by address.
    QList<QByteArray> closedUnread;
    // The buffer that the latest read filled.
    const char* lastBuffer = nullptr;

    // Sessions open right now to the host of the address.
    int openTo(const QByteArray& address) const;

private:
    friend class ScriptedSession;
    std::unique_ptr<HttpSession> make(const QByteArray& address, bool ahead);
    void noteOpen(const QByteArray& address, const RequestHeaders& headers);
    QString m_openFailure;
    std::function<void()> m_onProgress;
    QMap<QString, int> m_openByHost;
};
