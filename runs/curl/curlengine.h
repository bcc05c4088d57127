#pragma once

#include "runs/curl/hstscache.h"
#include "runs/curl/httpsmoves.h"
#include "runs/httpclientplugin.h"

#include <QByteArray>
#include <chrono>
#include <curl/curl.h>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CurlSession;

// The transfer engine that every fetch of one client goes through: one multi handle, one share
// (host names, TLS sessions, HSTS), easy handles kept for reuse, and what the session learnt of
// the sites. Waiting happens here: a wait moves every transfer on and counts its time against
// the pages that waited.
struct CurlEngine {
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds openLimit;
    std::chrono::milliseconds stallLimit;
    qint64 pageSizeLimit;
    std::chrono::milliseconds pageTimeLimit;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    // The header lines of a request besides its user agent, by the language it reads (none for
    // the empty text); kept for the engine's life, since a transfer read for its connection's
    // sake may follow a redirect after its session has gone.
    std::map<QByteArray, curl_slist*> headerLists;
    QByteArray caFile;
    std::vector<CURL*> idle;
    std::vector<CurlSession*> sessions;
    // Transfers read to their end for their connection's sake, with the time they have taken.
    std::vector<std::pair<CURL*, Clock::duration>> draining;
    HttpsMoves moves;
    // None without a file.
    std::unique_ptr<HstsCache> hsts;
    // A site sent its HSTS header since the cache was last written.
    bool hstsHeard = false;
    Clock::time_point hstsWritten = Clock::now();
    std::function<void()> onProgress;
    bool inProgress = false;
    qint64 lastBytesTaken = 0;
    long connections = 0;

    explicit CurlEngine(const HttpClientSettings& settings);
    ~CurlEngine();

    CURL* takeHandle();
    // The header lines for a request that reads the language; null when they can't be made.
    curl_slist* headerLines(const QByteArray& acceptLanguage);
    void giveBack(CURL* easy);
    // Waits up to `wait` for any transfer to move, moves them all on, counts the time against the
    // pages that waited, and tells the progress hook.
    void step(Clock::duration wait);
    // Moves every transfer on as far as it goes without waiting, and takes the finished ones.
    void perform();
    // Takes over a transfer that nobody reads any more, to read its rest and keep its connection.
    void drain(CURL* easy);
    // Writes the HSTS file when what libcurl knows differs from it.
    void saveHsts(HstsCache::Write when);
};
