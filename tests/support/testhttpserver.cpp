/*
 * Runs a loopback HTTP/1.1 server on threads of its own that answers each target with a scripted
 * Reply and records every request. The constructor binds a port chosen by the kernel and starts
 * acceptLoop. acceptLoop polls in slices, starts one worker thread per connection running
 * handle(), and joins finished workers as new connections arrive. handle() reads the request head,
 * looks up the reply under the mutex, and answer() writes it with the delays, pieces, cuts, stalls
 * and framing the Reply asks for. close() sets the stop flag, joins the acceptor, shuts down the
 * open sockets and joins every worker.
 */
#include "tests/support/testhttpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {
// Every poll and wait is capped at this, which bounds how long a thread takes to notice
// m_stopping.
constexpr int Slice = 20; // ms between looks at the stop flag

// Writes all of it unless the peer goes; the bytes that made it.
qint64 sendAll(int socket, const char* data, qsizetype size)
{
    qint64 sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. A
        // zero or error return ends the loop, and the partial count is returned.
        const ssize_t n = ::send(socket, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Whatever";
    }
}
} // namespace

quint16 freeLocalPort()
{
    // If socket() fails, bind() fails on the bad descriptor and the result is 0.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    // Binding port 0 lets the kernel pick a port, which is read back. The probe is then closed, so
    // the port is free on return but not reserved.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

TestHttpServer::Reply TestHttpServer::redirect(const QByteArray& location, int status)
{
    Reply reply;
    reply.status = status;
    // Only the status and the Location header are set; the body stays at its default.
    reply.headers << "Location: " + location;
    return reply;
}

TestHttpServer::TestHttpServer()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On any failure no acceptor thread is started, so close() has nothing to join.
    if (listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The port stays 0 in the address, so the kernel chooses one; getsockname reads the chosen
    // port back.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return;
    }
    m_listener = listener;
    m_port = ntohs(address.sin_port);
    // The thread starts only after m_listener and m_port are set.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    close();
}

QByteArray TestHttpServer::url(const QByteArray& target) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + target;
}

void TestHttpServer::serve(const QByteArray& target, const Reply& reply)
{
    std::lock_guard lock(m_mutex);
    m_replies.insert(target, reply);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TestHttpServer::close()
{
    // exchange lets close() run only once, so the destructor's call after an explicit close()
    // returns at once.
    if (m_stopping.exchange(true))
        return;
    // With the acceptor joined first, no worker can be added to m_workers after the swap below.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        // shutdown wakes workers blocked on these sockets. The descriptors themselves are closed
        // by their own workers.
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        workers.swap(m_workers);
    }
    // Workers are joined outside the lock because each takes the mutex to remove its socket before
    // it finishes.
    for (Worker& worker : workers)
        worker.thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void TestHttpServer::acceptLoop()
{
    if (m_listener < 0)
        return;
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, Slice) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::list<Worker> finished;
        {
            std::lock_guard lock(m_mutex);
            // Workers whose done flag is set are moved out under the lock and joined after it.
            // next is taken before the splice so the walk goes on past the moved node.
            for (auto it = m_workers.begin(); it != m_workers.end();) {
                const auto next = std::next(it);
                if (*it->done)
                    finished.splice(finished.end(), m_workers, it);
                it = next;
            }
            // The socket is listed before its thread starts, so close() can always shut it down.
            m_sockets.push_back(socket);
            // The flag is shared between the Worker entry and its thread, and is set only after
            // handle() returns.
            auto done = std::make_shared<std::atomic<bool>>(false);
            m_workers.push_back({std::thread([this, socket, done] {
                                     handle(socket);
                                     *done = true;
                                 }),
                                 done});
        }
        for (Worker& worker : finished)
            worker.thread.join();
    }
}

bool TestHttpServer::waitOrStop(int socket, int ms)
{
    // Sleeps in slices; false as soon as the server stops or the client has gone.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd peer{socket, POLLIN, 0};
        if (::poll(&peer, 1, int(std::min<qint64>(left.count(), Slice))) > 0) {
            char byte;
            // A readable socket holds either data or the end of the stream. MSG_PEEK tells the two
            // apart without taking anything: 0 or an error means the client has closed.
            if (::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return false;
            // Unexpected bytes from the client: take them and wait on.
            ::recv(socket, &byte, 1, MSG_DONTWAIT);
        }
    }
    return false;
}

void TestHttpServer::handle(int socket)
{
    QByteArray received;
    // Reads only up to the blank line that ends the head; a request body is never read. A poll
    // that times out only loops again, and a closed peer ends the reading.
    while (!m_stopping && !received.contains("\r\n\r\n")) {
        pollfd peer{socket, POLLIN, 0};
        if (::poll(&peer, 1, Slice) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        received.append(chunk, n);
    }
    if (received.contains("\r\n\r\n")) {
        Request request;
        // Lines are split on LF and a trailing CR is dropped. The first line is the request line
        // and the rest are headers.
        const QList<QByteArray> lines = received.left(received.indexOf("\r\n\r\n")).split('\n');
        for (const QByteArray& line : lines) {
            const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
            if (request.line.isEmpty())
                request.line = trimmed;
            else
                request.headers << trimmed;
        }
        const QList<QByteArray> parts = request.line.split(' ');
        // For "GET /a?b HTTP/1.1" the target is "/a?b". A line with no space gives an empty
        // target, which is answered with 404 unless something is served there.
        const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray();
        Reply notFound;
        notFound.status = 404;
        Reply reply;
        qsizetype index = 0;
        {
            std::lock_guard lock(m_mutex);
            // The reply is copied, and the index is taken with the append under one lock, so
            // addSent reaches this request even while other workers append theirs.
            reply = m_replies.value(target, notFound);
            index = m_requests.size();
            m_requests << request;
        }
        // answer() returns true only for a cut with reset. SO_LINGER set to zero then makes
        // close() send a reset.
        if (answer(socket, index, reply)) {
            // Closing with a zero linger time sends a reset, not the orderly end of the stream.
            const linger abort{1, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            std::lock_guard lock(m_mutex);
            // The socket leaves m_sockets under the lock before it is closed, so close() never
            // shuts down a descriptor number that has been reused.
            m_sockets.erase(std::find(m_sockets.begin(), m_sockets.end(), socket));
            ::close(socket);
            return;
        }
    }
    ::shutdown(socket, SHUT_RDWR);
    std::lock_guard lock(m_mutex);
    // The ordinary ending: shutdown sends an orderly end of stream before the close.
    m_sockets.erase(std::find(m_sockets.begin(), m_sockets.end(), socket));
    ::close(socket);
}

void TestHttpServer::addSent(qsizetype index, qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    // Counts only body bytes, without the chunk framing.
    m_requests[index].bodyBytesSent += bytes;
}

bool TestHttpServer::answer(int socket, qsizetype index, const Reply& reply)
{
    if (reply.neverAnswer) {
        // Holds the connection open, sending nothing, until the client leaves or the server stops.
        while (waitOrStop(socket, 1000)) {
        }
        return false;
    }
    if (reply.delayMs > 0 && !waitOrStop(socket, reply.delayMs))
        return false;

    using Framing = Reply::Framing;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) +
                      "\r\nConnection: close\r\n";
    // An endless body gets no Content-Length. With ContentLength framing, its end is then marked
    // only by the connection closing.
    if (reply.framing == Framing::ContentLength && !reply.endless)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (reply.framing == Framing::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    for (const QByteArray& header : reply.headers)
        head += header + "\r\n";
    head += "\r\n";
    // With bodyOnly, no status line or headers are sent; the body goes out raw.
    if (reply.bodyOnly)
        head.clear();
    if (sendAll(socket, head.constData(), head.size()) < head.size())
        return false;

    const qsizetype piece =
        reply.pieceSize > 0 ? reply.pieceSize : std::max<qsizetype>(1, reply.body.size());
    qint64 offered = 0;
    qsizetype at = 0;
    while (!m_stopping) {
        if (at >= reply.body.size()) {
            // An endless body starts again from its first byte; an endless but empty body just
            // ends.
            if (!reply.endless || reply.body.isEmpty())
                break;
            at = 0;
        }
        qsizetype size = std::min(piece, reply.body.size() - at);
        // cutAfter and stallAfter cap the total bytes offered, and a negative value means no cap.
        // For example, a 100-byte body in pieces of 30 with cutAfter 50 sends 30, then 20, then
        // reaches size 0.
        for (const qsizetype limit : {reply.cutAfter, reply.stallAfter}) {
            if (limit >= 0)
                size = std::min<qsizetype>(size, limit - offered);
        }
        if (size <= 0) {
            // A stall keeps the connection open without sending, until the client leaves or the
            // server stops.
            if (offered == reply.stallAfter)
                while (waitOrStop(socket, 1000)) {
                }
            // Cut or stalled: no proper end of the body.
            return offered == reply.cutAfter && reply.reset;
        }
        // The piece delay applies between pieces and never before the first one.
        if (offered > 0 && reply.pieceDelayMs > 0 && !waitOrStop(socket, reply.pieceDelayMs))
            return false;
        QByteArray bytes = reply.body.mid(at, size);
        if (reply.framing == Framing::Chunked)
            bytes = QByteArray::number(size, 16) + "\r\n" + bytes + "\r\n";
        const qint64 sent = sendAll(socket, bytes.constData(), bytes.size());
        addSent(index, std::min<qint64>(sent, size));
        if (sent < bytes.size())
            return false;
        offered += size;
        at += size;
    }
    // The closing chunk is sent once the loop ends, either at the body's end or because the server
    // is stopping; returning false then gives the orderly shutdown.
    if (reply.framing == Framing::Chunked)
        sendAll(socket, "0\r\n\r\n", 5);
    return false;
}
