#pragma once

#include "runs/httpclientplugin.h"

#include <QStringList>
#include <memory>

// The program's HTTP client: the libcurl client of the plugin libtavrin-curl.so, loaded at the
// first fetch rather than at start-up, from beside the program (a portable copy) or from
// <prefix>/lib/tavrin (an installed one), never from a library search path. When it can't be
// loaded, every fetch fails to open and says why.
class LazyHttpClient : public HttpClient {
public:
    explicit LazyHttpClient(HttpClientSettings settings = defaultSettings(),
                            QStringList pluginFiles = pluginFilesFor(QString()));
    ~LazyHttpClient() override;

    // The limits of every fetch, with the HSTS file (and so the sites' holds) in the user's cache
    // folder
    // ($XDG_CACHE_HOME/Tavrin, ~/.cache/Tavrin).
    static HttpClientSettings defaultSettings();
    // Where the plugin may be for a program in that folder, in the order they are tried; the
    // running program's folder when empty, and nowhere when that can't be named.
    static QStringList pluginFilesFor(const QString& programDir);

    using HttpClient::open;
    using HttpClient::start;
    std::unique_ptr<HttpSession> open(const QByteArray& address,
                                      const RequestHeaders& headers) override;
    QString openFailure() const override;
    std::unique_ptr<HttpSession> start(const QByteArray& address,
                                       const RequestHeaders& headers) override;
    void poll() override;
    void setOnProgress(std::function<void()> hook) override;
    void flush() override;
    // holds.txt beside the HSTS file; nowhere without one.
    QString holdsFile() const override;

    // Whether the plugin has been loaded (by the first fetch).
    bool loaded() const { return m_client != nullptr; }

private:
    HttpClient* client();

    HttpClientSettings m_settings;
    QStringList m_pluginFiles;
    std::unique_ptr<HttpClient> m_client;
    bool m_tried = false;
    QString m_loadFailure;
    std::function<void()> m_onProgress;
};
