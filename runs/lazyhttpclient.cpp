#include "runs/lazyhttpclient.h"

#include "platform/locations.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStandardPaths>

namespace {

const QString kPlugin = QStringLiteral("libtavrin-curl.so");

// The factory of the plugin in the file, or null with what was wrong. The interface is read from
// the file's metadata before anything of it is loaded: a plugin of another kind never runs here,
// and Qt alone would only say "Unknown error" of it.
HttpClientFactory* factoryOf(const QString& path, QString& problem)
{
    QPluginLoader loader(path);
    const QString file = QDir::toNativeSeparators(path);
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty()) {
        // Qt says why: not a shared library, or one without a plugin's metadata.
        problem = QStringLiteral("%1 is not a plugin (%2)").arg(file, loader.errorString());
        return nullptr;
    }
    const QString offered = metaData.value(QLatin1String("IID")).toString();
    const QString ours = QStringLiteral(HttpClientFactory_iid);
    if (offered != ours) {
        const QString family = ours.left(ours.lastIndexOf(u'/') + 1);
        problem =
            offered.startsWith(family)
                ? QStringLiteral("%1 is the fetch plugin of another version of Tavrin: it "
                                 "offers %2, where this one takes %3")
                      .arg(file, offered, ours)
                : QStringLiteral("%1 is not Tavrin's fetch plugin but a plugin that offers "
                                 "%2")
                      .arg(file, offered.isEmpty() ? QStringLiteral("no interface") : offered);
        return nullptr;
    }
    QObject* instance = loader.instance();
    if (!instance) {
        // Built against another Qt, or missing a library it needs: Qt's words say which.
        problem = QStringLiteral("%1: %2").arg(file, loader.errorString());
        return nullptr;
    }
    auto* factory = qobject_cast<HttpClientFactory*>(instance);
    if (!factory)
        problem = QStringLiteral("%1 names Tavrin's fetch interface (%2) but does not offer it")
                      .arg(file, ours);
    return factory;
}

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
    const QString folder = programDir.isEmpty() ? locations::runningProgram().folder : programDir;
    // Nowhere, rather than the current folder, for a program folder that can't be named.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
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
        QString problem;
        HttpClientFactory* factory = factoryOf(file, problem);
        if (!factory) {
            problems << problem;
            continue;
        }
        m_client = factory->createClient(m_settings);
        if (m_onProgress)
            m_client->setOnProgress(m_onProgress);
        return m_client.get();
    }
    if (m_pluginFiles.isEmpty() && !locations::runningProgram().problem.isEmpty())
        problems << locations::runningProgram().problem;
    m_loadFailure =
        QStringLiteral("the fetch plugin %1 could not be loaded").arg(kPlugin) +
        (problems.isEmpty() ? QString()
                            : QStringLiteral(": ") + problems.join(QStringLiteral("; ")));
    qWarning("Tavrin: %s", qPrintable(m_loadFailure));
    return nullptr;
}

std::unique_ptr<HttpSession> LazyHttpClient::open(const QByteArray& address,
                                                  const RequestHeaders& headers)
{
    HttpClient* real = client();
    return real ? real->open(address, headers) : nullptr;
}

QString LazyHttpClient::openFailure() const
{
    return m_client ? m_client->openFailure() : m_loadFailure;
}

std::unique_ptr<HttpSession> LazyHttpClient::start(const QByteArray& address,
                                                   const RequestHeaders& headers)
{
    HttpClient* real = client();
    return real ? real->start(address, headers) : nullptr;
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

QString LazyHttpClient::holdsFile() const
{
    if (m_settings.hstsFile.isEmpty())
        return {};
    return QFileInfo(m_settings.hstsFile).dir().filePath(QStringLiteral("holds.txt"));
}

void LazyHttpClient::flush()
{
    // Before the first fetch there is nothing to write down.
    if (m_client)
        m_client->flush();
}
