#include "runs/lazyhttpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QStandardPaths>

namespace {
const QString kPlugin = QStringLiteral("libtavrin-curl.so");
} // namespace

LazyHttpClient::LazyHttpClient(HttpClientSettings settings, QStringList pluginFiles)
    : m_settings(std::move(settings)), m_pluginFiles(std::move(pluginFiles))
{}

// The plugin stays loaded to the end of the program; only the client goes.
LazyHttpClient::~LazyHttpClient() = default;

HttpClientSettings LazyHttpClient::defaultSettings()
{
    HttpClientSettings settings;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        settings.hstsFile = cache + QStringLiteral("/Tavrin/hsts.txt");
    return settings;
}

QStringList LazyHttpClient::pluginFilesFor(const QString& programDir)
{
    const QDir dir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
    return {dir.filePath(kPlugin),
            QDir::cleanPath(dir.filePath(QStringLiteral("../lib/tavrin/") + kPlugin))};
}

HttpClient* LazyHttpClient::client()
{
    if (m_tried)
        return m_client.get();
    m_tried = true;
    QStringList problems;
    for (const QString& file : std::as_const(m_pluginFiles)) {
        if (!QFileInfo::exists(file))
            continue;
        QPluginLoader loader(file);
        auto* factory = qobject_cast<HttpClientFactory*>(loader.instance());
        if (!factory) {
            problems << loader.errorString();
            continue;
        }
        m_client = factory->createClient(m_settings);
        if (m_onProgress)
            m_client->setOnProgress(m_onProgress);
        return m_client.get();
    }
    m_loadFailure =
        QStringLiteral("the fetch plugin %1 could not be loaded").arg(kPlugin) +
        (problems.isEmpty() ? QString()
                            : QStringLiteral(": ") + problems.join(QStringLiteral("; ")));
    qWarning("Tavrin: %s", qPrintable(m_loadFailure));
    return nullptr;
}

std::unique_ptr<HttpSession> LazyHttpClient::open(const QByteArray& address)
{
    HttpClient* real = client();
    return real ? real->open(address) : nullptr;
}

QString LazyHttpClient::openFailure() const
{
    return m_client ? m_client->openFailure() : m_loadFailure;
}

std::unique_ptr<HttpSession> LazyHttpClient::start(const QByteArray& address)
{
    HttpClient* real = client();
    return real ? real->start(address) : nullptr;
}

void LazyHttpClient::poll()
{
    if (m_client)
        m_client->poll();
}

void LazyHttpClient::setOnProgress(std::function<void()> hook)
{
    m_onProgress = hook;
    if (m_client)
        m_client->setOnProgress(std::move(hook));
}
