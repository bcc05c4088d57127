#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// An HTTPS proxy of the tests' own on 127.0.0.1: it answers "CONNECT host:443" for the host names
// it is given by relaying the tunnel to a local server's port (the TLS web server that holds
// their certificate), and refuses every other request. So a client that goes through the proxy,
// as https_proxy tells it to, fetches a real site's address from the local server.
class ConnectProxy {
public:
    ConnectProxy(QList<QByteArray> hosts, quint16 targetPort);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    bool isListening() const { return m_listener >= 0; }
    quint16 port() const { return m_port; }
    // The request lines received, in order ("CONNECT www.ebay.com:443 HTTP/1.1").
    QList<QByteArray> requests() const;

    void close();

private:
    void acceptLoop();
    void handle(int client);

    QList<QByteArray> m_hosts;
    quint16 m_targetPort;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::vector<int> m_sockets;
    std::list<std::thread> m_workers;
    std::thread m_acceptor;
};
