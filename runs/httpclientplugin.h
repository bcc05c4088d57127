#pragma once

#include "runs/httpclient.h"

#include <QString>
#include <QtPlugin>
#include <chrono>
#include <memory>

// What a fetch may take, and where the client keeps what outlasts the program.
struct HttpClientSettings {
    // The wait for the response to begin (connection, TLS and headers, redirects included).
    std::chrono::milliseconds openTimeout{std::chrono::seconds(30)};
    // A read that the body doesn't fill within this ends the body there, as if it were complete.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    // A page ends once this many bytes of it have been read, or once it has taken this long
    // since the open; the time its reader spends between reads doesn't count.
    qint64 pageSizeLimit = qint64(32) * 1024 * 1024;
    std::chrono::milliseconds pageTimeLimit{std::chrono::seconds(120)};
    // The file of the sites that asked to be fetched over https only (HSTS); none when empty.
    QString hstsFile;
};

// The HTTP client lives in a plugin of its own, loaded at the first fetch (runs/lazyhttpclient.h):
// libcurl and the libraries it brings then stay out of the program's start-up.
class HttpClientFactory {
public:
    virtual ~HttpClientFactory() = default;
    virtual std::unique_ptr<HttpClient> createClient(const HttpClientSettings& settings) = 0;
};

// The number goes up whenever HttpClient or this interface changes: a plugin of another version
// is refused rather than called through the wrong table.
#define HttpClientFactory_iid "example.larkfieldworks.Tavrin.HttpClientFactory/4"
Q_DECLARE_INTERFACE(HttpClientFactory, HttpClientFactory_iid)
