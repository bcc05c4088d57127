#pragma once

#include "runs/httpclientplugin.h"

#include <chrono>
#include <functional>
#include <memory>

struct CurlEngine;

// The HTTP client on libcurl. One transfer engine serves every fetch, so what a fetch learns lasts:
// consecutive searches on one host go over the connection that is already open (as streams of one
// HTTP/2 connection where the site offers it), a new connection resumes the TLS session, the
// host's address is looked up once, a site that asked for https only (HSTS, kept in a file read
// once a session, runs/curl/hstscache.h) is fetched over https, and an http:// address that the
// site moved for good to the same place on https:// is fetched there straight away for the rest of
// the session.
//
// The body is handed out in reads of exactly the size asked for; the transfer pauses once one read
// is waiting, so a fetch that stops early takes little more than it read. Stopping early resets
// only that stream of an HTTP/2 connection; an HTTP/1.1 connection closes, unless the rest of the
// page is known to be short (256 KiB at most): then it is read in the background, and the
// connection serves the next search.
//
// The limits of each page count only the time the client spends waiting for that page: while the
// program does something else between reads, a page's clocks stand still.
class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(const HttpClientSettings& settings);
    explicit CurlHttpClient(std::chrono::milliseconds openTimeout = std::chrono::seconds(30),
                            std::chrono::milliseconds stallTimeout = std::chrono::seconds(60),
                            qint64 pageSizeLimit = qint64(32) * 1024 * 1024,
                            std::chrono::milliseconds pageTimeLimit = std::chrono::seconds(120));
    ~CurlHttpClient() override;

    using HttpClient::open;
    using HttpClient::start;
    std::unique_ptr<HttpSession> open(const QByteArray& address,
                                      const RequestHeaders& headers) override;
    QString openFailure() const override { return m_openFailure; }
    std::unique_ptr<HttpSession> start(const QByteArray& address,
                                       const RequestHeaders& headers) override;
    void poll() override;
    void setOnProgress(std::function<void()> hook) override;
    void flush() override;

    // Bytes of body the most recently closed session took from its connection.
    qint64 lastBytesTaken() const;
    // Connections opened so far, redirects' included.
    long connectionsOpened() const;
    // Pages stopped early that are still being read to their end for their connection's sake.
    int draining() const;
    // Times the HSTS file was opened to be read.
    int hstsFileReads() const;

private:
    std::shared_ptr<CurlEngine> m_engine;
    QString m_openFailure;
};
