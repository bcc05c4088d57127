/*
 * Starts a real nginx process over TLS for tests and reads back what it logged. The constructor
 * checks for the nginx program and a temporary folder, has openssl make a self-signed key and
 * certificate there, then tries up to five free ports. startOnce writes a configuration into the
 * folder, starts nginx with any library folders that came with it, and polls the port until a
 * connect succeeds. nginx records each request in hits.log in a format of its own, which hits()
 * splits back into Hit records and connections() counts. startOnce fills m_problem on each
 * failure; stop and restart reuse the same folder, options and port.
 */
#include "tests/support/tlstestserver.h"
#include "tests/support/testhttpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool accepts(quint16 port)
{
    // If socket() fails, s is -1, connect fails too, and the probe reports false.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// Makes the parent folders first, so a target such as "/a/b/page" can be put without preparing
// "a/b". True only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The path comes from a build-time macro; with none defined it is empty, which the constructor
// reports as the problem.
QString nginxProgram()
{
#ifdef TAVRIN_NGINX
    return QStringLiteral(TAVRIN_NGINX);
#else
    return QString();
#endif
}

} // namespace

TlsTestServer::TlsTestServer() : TlsTestServer(Options())
{}

TlsTestServer::TlsTestServer(const Options& options) : m_options(options)
{
    const QString nginx = nginxProgram();
    if (nginx.isEmpty() || !QFileInfo(nginx).isExecutable()) {
        m_problem = QStringLiteral("nginx is not in the build folder (scripts/fetch-test-server "
                                   "could not download it)");
        return;
    }
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    QByteArray names = "subjectAltName=DNS:localhost,IP:127.0.0.1";
    for (const QByteArray& host : options.hostNames)
        names += ",DNS:" + host;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // Key and certificate land in m_dir under the names the configuration later gives; -nodes
    // leaves the key unencrypted, so nginx reads it without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", m_dir.filePath("key.pem"), "-out", certificate(), "-days",
                   "2", "-subj", "/CN=localhost", "-addext", QString::fromLatin1(names)});
    // With merged channels the message carries openssl's own error text.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_problem = QStringLiteral("openssl could not make a certificate: ") +
                    QString::fromLocal8Bit(openssl.readAll());
        return;
    }
    // A port taken by someone else between the probe and nginx's start: another one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Cleared on each attempt, so a failure on an earlier port does not outlive a later
        // success.
        m_problem.clear();
        if (startOnce(options, freeLocalPort()))
            return;
    }
}

TlsTestServer::~TlsTestServer()
{
    stop();
}

bool TlsTestServer::startOnce(const Options& options, quint16 port)
{
    // Set first, so restart() and url() use this port even when the start fails.
    m_port = port;
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // daemon off and master_process off keep nginx one foreground process owned by QProcess, so
    // terminating it ends every connection. hits() relies on the exact field order of the log
    // format: space-separated fields, then three tab-separated headers.
    QByteArray conf = "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                      "pid " +
                      dir + "/nginx.pid;\nerror_log " + dir +
                      "/error.log warn;\n"
                      "events { worker_connections 1024; }\n"
                      "http {\n"
                      "  log_format hits '$connection $connection_requests $scheme "
                      "$server_protocol $status $body_bytes_sent $request_uri"
                      "\\t$http_user_agent\\t$http_accept_language\\t$http_cookie';\n"
                      "  access_log " +
                      dir + "/hits.log hits;\n";
    // Every temporary path points inside the folder, so nginx needs no folder outside it.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("  ") + temp + "_temp_path " + dir + "/temp/" + temp + ";\n";
    // The high keepalive_requests keeps nginx from closing a reused connection after a fixed
    // number of requests.
    conf += "  default_type text/html;\n"
            "  keepalive_requests 100000;\n"
            "  server {\n"
            "    listen 127.0.0.1:" +
            QByteArray::number(m_port) + " ssl" + (options.http2 ? " http2" : "") +
            ";\n"
            "    server_name localhost;\n"
            "    ssl_certificate " +
            dir +
            "/cert.pem;\n"
            "    ssl_certificate_key " +
            dir +
            "/key.pem;\n"
            // Plain HTTP on the TLS port: moved for good to the same address on https.
            "    error_page 497 =301 https://$http_host$request_uri;\n";
    // "always" adds the header to error answers as well.
    if (options.hstsMaxAge > 0)
        conf += "    add_header Strict-Transport-Security \"max-age=" +
                QByteArray::number(options.hstsMaxAge) + "\" always;\n";
    // extra is placed inside the server block after root, so it can add locations.
    conf += "    root " + dir + "/www;\n" + options.extra + "\n  }\n}\n";
    QDir().mkpath(m_dir.filePath("www"));
    QDir().mkpath(m_dir.filePath("temp"));
    if (!writeFile(m_dir.filePath("nginx.conf"), conf)) {
        m_problem = QStringLiteral("could not write nginx's configuration");
        return false;
    }
    // Removed, so a failure report shows only this start's errors.
    QFile::remove(m_dir.filePath("error.log"));

    const QString nginx = nginxProgram();
    // Libraries that came with it, when the machine lacks them.
    const QDir root(QFileInfo(nginx).absolutePath() + QStringLiteral("/../.."));
    QStringList libraries;
    for (const char* sub : {"usr/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu"}) {
        if (root.exists(QLatin1String(sub)))
            libraries << root.filePath(QLatin1String(sub));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!libraries.isEmpty())
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.join(u':'));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(nginx, {"-p", m_dir.path(), "-c", m_dir.filePath("nginx.conf"), "-e",
                            m_dir.filePath("error.log")});
    // Started only means launched, not listening; the loop below waits for that.
    if (!m_process.waitForStarted(10000)) {
        m_problem = QStringLiteral("nginx did not start: ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    // Polls every 10 ms for up to 30 s. An nginx that exits, for instance on a taken port, ends
    // the wait early with its output and error log as the problem. stop() leaves no process
    // behind, so the constructor can try another port.
    while (!accepts(m_port)) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            QFile log(m_dir.filePath("error.log"));
            log.open(QIODevice::ReadOnly);
            m_problem = QStringLiteral("nginx did not come up: ") +
                        QString::fromLocal8Bit(m_process.readAll() + log.readAll());
            stop();
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

bool TlsTestServer::put(const QByteArray& target, const QByteArray& body)
{
    // The target is appended to "www", so "/p1" becomes www/p1; it needs its leading slash.
    return writeFile(m_dir.filePath(QStringLiteral("www") + QString::fromLatin1(target)), body);
}

QByteArray TlsTestServer::url(const QByteArray& target, const QByteArray& scheme,
                              const QByteArray& host) const
{
    return scheme + "://" + host + ':' + QByteArray::number(m_port) + target;
}

QList<TlsTestServer::Hit> TlsTestServer::hits() const
{
    QList<Hit> hits;
    QFile log(m_dir.filePath("hits.log"));
    // Before any request there is no log, and the list is empty.
    if (!log.open(QIODevice::ReadOnly))
        return hits;
    // nginx writes "-" for a header the request didn't have.
    const auto header = [](const QByteArray& field) { return field == "-" ? QByteArray() : field; };
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        // The first tab column holds the space-separated fields. Short lines, such as the empty
        // one after the final newline, are skipped. "5 2 https HTTP/2.0 200 12 /p1\tUA\t-\t-"
        // gives connection 5, its second request, status 200, 12 bytes, target /p1, agent "UA", no
        // language and no cookie.
        const QList<QByteArray> f = columns.first().split(' ');
        if (f.size() < 7 || columns.size() < 4)
            continue;
        hits.append({f[0].toLongLong(), f[1].toInt(), f[2], f[3], f[4].toInt(), f[5].toLongLong(),
                     f[6], header(columns[1]), header(columns[2]), header(columns[3])});
    }
    return hits;
}

// Two requests over one kept-alive connection share a serial, so they count once.
int TlsTestServer::connections() const
{
    QSet<qint64> seen;
    for (const Hit& hit : hits())
        seen.insert(hit.connection);
    return int(seen.size());
}

bool TlsTestServer::restart()
{
    // The configuration is rewritten and hits.log is kept, so earlier hits stay.
    stop();
    // The port may linger a moment after the old process; nginx retries binding it meanwhile.
    return startOnce(m_options, m_port);
}

void TlsTestServer::stop()
{
    // Does nothing when no process runs, as after a failed start or a second stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate() lets nginx shut down; kill() follows only after 10 s without an exit.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
