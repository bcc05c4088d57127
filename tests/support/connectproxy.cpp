/*
 * Runs a loopback HTTPS proxy. The constructor binds a listening socket and starts an acceptor
 * thread, which gives each client its own worker thread running handle(). A worker records the
 * request line, then either refuses it with 403 or connects to the target port and relays bytes
 * both ways. Every socket is kept in m_sockets under m_mutex, so close() can shut each one down to
 * wake blocked threads, join the threads and only then close the descriptors.
 */
#include "tests/support/connectproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send may write fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a write to a closed
// peer into an error rather than a SIGPIPE that would kill the test process.
bool sendAll(int socket, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

int connectLocal(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

} // namespace

ConnectProxy::ConnectProxy(QList<QByteArray> hosts, quint16 targetPort)
    : m_hosts(std::move(hosts)), m_targetPort(targetPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port is left zero, so bind takes a free port chosen by the kernel, and getsockname reads
    // that port back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        // On any failure isListening() is false and no thread starts.
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy()
{
    close();
}

QList<QByteArray> ConnectProxy::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ConnectProxy::close()
{
    // exchange lets only the first call do the work, so the destructor after an explicit close()
    // does nothing.
    if (m_stopping.exchange(true))
        return;
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);
    {
        std::lock_guard lock(m_mutex);
        for (int s : m_sockets)
            ::shutdown(s, SHUT_RDWR);
    }
    // The acceptor is joined first, which means no worker can be added while m_workers is walked.
    // Descriptors are closed only after every thread has ended, so none is closed while a thread
    // may still use it.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& worker : m_workers)
        worker.join();
    for (int s : m_sockets)
        ::close(s);
    if (m_listener >= 0)
        ::close(m_listener);
}

void ConnectProxy::acceptLoop()
{
    while (!m_stopping) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock: after close() has shut down m_sockets, a client added here
        // would never be shut down.
        if (m_stopping) {
            ::close(client);
            return;
        }
        m_sockets.push_back(client);
        m_workers.emplace_back([this, client] { handle(client); });
    }
}

void ConnectProxy::handle(int client)
{
    QByteArray head;
    char buffer[16384];
    // Reads until the blank line that ends the head, or until at least 64 KiB has arrived.
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, n);
    }
    const qsizetype lineEnd = head.indexOf("\r\n");
    // With no CRLF, lineEnd is -1, and the max with 0 makes the line empty.
    const QByteArray line = head.first(std::max<qsizetype>(0, lineEnd));
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(line);
    }
    const QList<QByteArray> words = line.split(' ');
    const QByteArray authority = words.value(1);
    const qsizetype colon = authority.lastIndexOf(':');
    // For example, "CONNECT a.example:443 HTTP/1.1" gives the authority "a.example:443", so colon
    // is 9 and the host is "a.example". That host must match an entry exactly, and colon > 0
    // rejects an empty host.
    const bool tunnel = words.value(0) == "CONNECT" && colon > 0 &&
                        authority.sliced(colon + 1) == "443" &&
                        m_hosts.contains(authority.first(colon));
    // A refused request and a failed connection to the target both get the 403.
    const int server = tunnel ? connectLocal(m_targetPort) : -1;
    if (server < 0) {
        const QByteArray refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        sendAll(client, refusal.constData(), refusal.size());
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Registered so that close() also shuts down and closes the server side.
        m_sockets.push_back(server);
    }
    const QByteArray established = "HTTP/1.1 200 Connection Established\r\n\r\n";
    // Whatever the client sent after the request already belongs to the tunnel.
    const QByteArray early = head.sliced(head.indexOf("\r\n\r\n") + 4);
    if (!sendAll(client, established.constData(), established.size()) ||
        !sendAll(server, early.constData(), early.size()))
        return;
    // The 200 ms timeout lets the loop notice m_stopping. POLLHUP and POLLERR are included so that
    // a closed side is read as 0 or an error, which ends the relay for both.
    pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!m_stopping) {
        if (::poll(both, 2, 200) < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(both[i].fd, buffer, sizeof buffer, 0);
            // 1 - i is the other socket, so each side's bytes go to its partner.
            if (n <= 0 || !sendAll(both[1 - i].fd, buffer, n)) {
                ::shutdown(client, SHUT_RDWR);
                ::shutdown(server, SHUT_RDWR);
                return;
            }
        }
    }
}
