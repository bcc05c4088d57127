#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real TLS web server for tests and benchmarks: nginx from the build folder
// (scripts/fetch-test-server), run unprivileged on 127.0.0.1 on a free port with a configuration
// and a self-signed certificate (for localhost, 127.0.0.1 and any host names it is given) of its
// own. It speaks HTTP/2 (unless
// told not to) and HTTP/1.1 over TLS, answers plain http:// on the same port with a 301 to the same
// address on https:// (so both schemes share one host and port), sends HSTS, serves the files put
// into it, and logs every request with the connection it came on.
class TlsTestServer {
public:
    struct Options {
        bool http2 = true;
        // The max-age of the HSTS header; none when 0.
        int hstsMaxAge = 3600;
        // More directives for the server block (locations), in nginx's own syntax.
        QByteArray extra;
        // Host names the certificate is for besides localhost and 127.0.0.1, such as a real
        // site's, which a CONNECT proxy of the test's own leads to this server.
        QList<QByteArray> hostNames;
    };
    struct Hit {
        // The connection's serial number, and the request's number on it from 1.
        qint64 connection = 0;
        int onConnection = 0;
        QByteArray scheme;
        QByteArray protocol;
        int status = 0;
        qint64 bodyBytesSent = 0;
        QByteArray target;
        // The request's headers of these names, as sent (escaped where not printable); empty
        // when it had none.
        QByteArray userAgent;
        QByteArray acceptLanguage;
        QByteArray cookie;
    };

    TlsTestServer();
    explicit TlsTestServer(const Options& options);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // Why the server is not running; empty when it is. A test skips with it.
    const QString& problem() const { return m_problem; }
    quint16 port() const { return m_port; }
    // The certificate to trust (PEM).
    QString certificate() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    // Puts a file at the target ("/p1") for the server to serve.
    bool put(const QByteArray& target, const QByteArray& body);
    // The address of a target on this server, by scheme and host name.
    QByteArray url(const QByteArray& target, const QByteArray& scheme = "https",
                   const QByteArray& host = "127.0.0.1") const;
    // Every request logged so far, in the order they ended.
    QList<Hit> hits() const;
    // Connections that requests came on.
    int connections() const;

    void stop();
    // Stops the server, closing every connection, and starts it again on the same port.
    bool restart();

private:
    bool startOnce(const Options& options, quint16 port);

    QTemporaryDir m_dir;
    Options m_options;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_problem;
};
