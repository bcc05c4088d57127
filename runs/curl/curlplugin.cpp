// The plugin that the program loads at its first fetch (runs/lazyhttpclient.h): the libcurl client
// and, through it, libcurl.
#include "runs/curl/curlhttpclient.h"
#include "runs/httpclientplugin.h"

#include <QObject>

class CurlClientPlugin : public QObject, public HttpClientFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HttpClientFactory_iid)
    Q_INTERFACES(HttpClientFactory)

public:
    std::unique_ptr<HttpClient> createClient(const HttpClientSettings& settings) override
    {
        return std::make_unique<CurlHttpClient>(settings);
    }
};

#include "curlplugin.moc"
