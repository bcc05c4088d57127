/*
 * Starts a thread that relays loopback TCP connections to a target port, holding each read for a
 * fixed delay before writing it on. The constructor binds a listener on a port the kernel picks,
 * and only then starts the thread running run(). Each turn, run() polls the listener and both
 * directions of every connection, accept() adds connections, receive() queues data with a due
 * time, and send() writes what is due. Only the thread changes m_pipes until the destructor has
 * joined it, while m_connections and m_stopping are shared across threads as atomics.
 */
#pragma once

// A TCP relay on 127.0.0.1 that holds every byte for a delay before it passes it on, in both
// directions: between its clients and the server behind it, a round trip takes twice the delay,
// as over a real network, while the bytes of one direction keep their pace behind each other.
// Connecting to the relay itself costs nothing; only what goes over a connection is delayed.

#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class DelayProxy {
public:
    using Clock = std::chrono::steady_clock;

    DelayProxy(quint16 target, std::chrono::milliseconds delay) : m_target(target), m_delay(delay)
    {
        // Non-blocking, so accept() can loop until the backlog is empty instead of blocking the
        // relay thread.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Port 0 lets the kernel choose a free port, which getsockname then writes back into
        // address.
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 256) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(m_listener);
            // No thread is started on failure, so isListening() is false, port() stays 0 and the
            // destructor has nothing to join.
            m_listener = -1;
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DelayProxy()
    {
        // run() checks this each turn, and poll waits at most 50 ms, so the join returns within
        // about one turn.
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        for (Pipe& pipe : m_pipes)
            pipe.close();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    bool isListening() const { return m_listener >= 0; }
    quint16 port() const { return m_port; }
    // Connections made through the relay so far.
    int connections() const { return m_connections; }

private:
    struct Chunk {
        Clock::time_point due;
        QByteArray bytes; // empty: the sender's end of the stream
        // How many bytes of this chunk are already written, so a partial send resumes at that
        // offset on a later turn.
        qsizetype sent = 0;
    };
    // One direction of a connection: what was read from `from` and waits to go to `to`.
    struct Flow {
        int from = -1;
        int to = -1;
        std::deque<Chunk> queue;
        bool ended = false; // the sender's end has been passed on
    };
    struct Pipe {
        Flow up;   // client to server
        Flow down; // server to client
        bool broken = false;
        bool done() const { return broken || (up.ended && down.ended); }
        void close()
        {
            if (up.from >= 0)
                ::close(up.from);
            if (up.to >= 0)
                ::close(up.to);
            // Both flows share the same two sockets, so closing up's pair closes everything, and
            // resetting all four ends keeps a later close() from closing them again.
            up.from = up.to = down.from = down.to = -1;
        }
    };

    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void accept()
    {
        for (;;) {
            const int client =
                ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0)
                return;
            // The connect blocks, so the target connection is complete before it turns
            // non-blocking; if the target refuses, the client is dropped.
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_target);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                0) {
                ::close(server);
                ::close(client);
                continue;
            }
            ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
            const int on = 1;
            // No Nagle batching, so small writes leave at once and the only delay is the queue's.
            for (int s : {client, server})
                ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Pipe pipe;
            pipe.up.from = pipe.down.to = client;
            pipe.up.to = pipe.down.from = server;
            m_pipes.push_back(pipe);
            ++m_connections;
        }
    }

    // Reads what there is; false when the connection broke.
    bool receive(Flow& flow)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(flow.from, buffer, sizeof buffer, 0);
            if (n > 0) {
                // Each read becomes one chunk due a delay after it arrived, in order: with 50 ms,
                // bytes read at 0 and 10 ms leave at 50 and 60 ms.
                flow.queue.push_back({Clock::now() + m_delay, QByteArray(buffer, n)});
                continue;
            }
            if (n == 0) {
                // A zero read means the sender closed its side; an empty chunk carries that end
                // through the same delay.
                flow.queue.push_back({Clock::now() + m_delay, QByteArray()});
                return true;
            }
            // EAGAIN means the socket is drained; any other error breaks the connection.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }

    // Passes on what is due; false when the connection broke.
    bool send(Flow& flow)
    {
        const auto now = Clock::now();
        while (!flow.queue.empty() && flow.queue.front().due <= now) {
            Chunk& chunk = flow.queue.front();
            if (chunk.bytes.isEmpty()) {
                ::shutdown(flow.to, SHUT_WR);
                flow.ended = true;
                flow.queue.pop_front();
                continue;
            }
            const ssize_t n = ::send(flow.to, chunk.bytes.constData() + chunk.sent,
                                     size_t(chunk.bytes.size() - chunk.sent), MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            chunk.sent += n;
            if (chunk.sent < chunk.bytes.size())
                return true;
            flow.queue.pop_front();
        }
        return true;
    }

    static bool readEnded(const Flow& flow)
    {
        // Once an end is queued, reading stops; otherwise a closed socket would keep reporting
        // readable and queue more ends.
        return flow.ended || (!flow.queue.empty() && flow.queue.back().bytes.isEmpty());
    }

    void run()
    {
        while (!m_stopping) {
            // Entry 0 is the listener, then per pipe up.from, up.to, down.from, down.to, in
            // m_pipes order, which the loop after poll walks with the same index.
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            auto wake = Clock::now() + std::chrono::milliseconds(50);
            for (Pipe& pipe : m_pipes) {
                for (Flow* flow : {&pipe.up, &pipe.down}) {
                    short fromEvents = readEnded(*flow) ? 0 : POLLIN;
                    short toEvents = 0;
                    if (!flow->queue.empty()) {
                        if (flow->queue.front().due <= Clock::now())
                            toEvents = POLLOUT;
                        else
                            wake = std::min(wake, flow->queue.front().due);
                    }
                    fds.push_back({flow->from, fromEvents, 0});
                    fds.push_back({flow->to, toEvents, 0});
                }
            }
            // Rounded up so poll does not wake just before a due time and spin with a zero
            // timeout: 2.3 ms left waits 3 ms.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
            ::poll(fds.data(), nfds_t(fds.size()), int(std::max<qint64>(0, wait.count())));
            if (fds[0].revents & POLLIN)
                accept();
            std::size_t at = 1;
            for (Pipe& pipe : m_pipes) {
                for (Flow* flow : {&pipe.up, &pipe.down}) {
                    // Pipes added by accept() this turn have no poll entries, so the walk stops
                    // before reading past the end.
                    if (at + 1 >= fds.size())
                        break;
                    const pollfd& from = fds[at++];
                    ++at;
                    if ((from.revents & (POLLIN | POLLHUP | POLLERR)) && !receive(*flow))
                        pipe.broken = true;
                    // Called every turn whatever poll reported, since send() checks the due times
                    // itself.
                    if (!send(*flow))
                        pipe.broken = true;
                }
            }
            // Removal waits until both loops are done, keeping the poll entries aligned with
            // m_pipes during the turn.
            for (auto pipe = m_pipes.begin(); pipe != m_pipes.end();) {
                if (pipe->done()) {
                    pipe->close();
                    pipe = m_pipes.erase(pipe);
                } else {
                    ++pipe;
                }
            }
        }
    }

    quint16 m_target;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    // Incremented on the relay thread and read through connections() from others.
    std::atomic<int> m_connections{0};
    std::vector<Pipe> m_pipes;
    std::thread m_thread;
};
