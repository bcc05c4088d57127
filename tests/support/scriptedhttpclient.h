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
    std::unique_ptr<HttpSession> open(const QByteArray& address) override;
    QString openFailure() const override { return m_openFailure; }

    // Bodies by address, exactly as fetched.
    QMap<QByteArray, QByteArray> pages;
    // The final status of a page by address; a page without one has none.
    QMap<QByteArray, int> statuses;
    // Why, by address: for a page, why its body ended early, told once it has been read to its
    // end; for an address without a page, why it could not be opened.
    QMap<QByteArray, QString> failures;
    // The sizes of the reads of every session in turn, the last one repeating; a read never
    // returns more than asked for.
    QList<qsizetype> readSizes{ReadSize};

    // Runs at the start of every open, before the outcome is known.
    std::function<void(const QByteArray& address)> onOpen;
    // Runs in every read before it returns, with the address and the number of the read from 0.
    std::function<void(const QByteArray& address, int read)> onRead;

    // Every address asked for, in order.
    QList<QByteArray> opened;
    // Sessions open right now, and reads made by all sessions.
    int openSessions = 0;
    int reads = 0;
    // The buffer that the latest read filled.
    const char* lastBuffer = nullptr;

private:
    QString m_openFailure;
};
