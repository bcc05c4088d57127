#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A port on 127.0.0.1 that was free a moment ago: nobody listens there, so a connection to it is
// refused, or a server of the test's own may take it. 0 when none could be had.
quint16 freeLocalPort();

// A small HTTP/1.1 server on 127.0.0.1 for tests, on a port of its own choosing. It answers on
// threads of its own, since the client under test blocks the test's thread. One request per
// connection; every answer closes the connection when its body is done.
class TestHttpServer {
public:
    struct Reply {
        enum class Framing { ContentLength, Chunked, UntilClose };

        int status = 200;
        QByteArray body;
        Framing framing = Framing::ContentLength;
        // Further header lines, such as "Location: http://...".
        QList<QByteArray> headers;
        // The body is written in pieces of this many bytes (chunks when chunked); 0 = at once.
        qsizetype pieceSize = 0;
        // Milliseconds to wait before every piece after the first.
        int pieceDelayMs = 0;
        // Milliseconds to wait before the status line.
        int delayMs = 0;
        // Takes the request and never says a word.
        bool neverAnswer = false;
        // After this many bytes of body: cut the connection, or keep it open and send no more.
        qsizetype cutAfter = -1;
        qsizetype stallAfter = -1;
        // The cut resets the connection instead of closing it in order.
        bool reset = false;
        // The body alone, with no status line or header: an answer that is not HTTP.
        bool bodyOnly = false;
        // The body repeated without end, until the client goes away.
        bool endless = false;
    };
    struct Request {
        QByteArray line;
        QList<QByteArray> headers;
        // Bytes of body the server managed to hand to the connection.
        qint64 bodyBytesSent = 0;
    };

    static Reply redirect(const QByteArray& location, int status = 302);

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // False when no port could be had.
    bool isListening() const { return m_listener >= 0; }
    quint16 port() const { return m_port; }
    // The address of a request target on this server ("/page?x=1").
    QByteArray url(const QByteArray& target) const;

    // Answers requests for this exact target (path and query as in the request line); any other
    // target gets a 404 with an empty body.
    void serve(const QByteArray& target, const Reply& reply);
    QList<Request> requests() const;

    // Stops listening, cuts every connection and waits for its threads.
    void close();

private:
    void acceptLoop();
    void handle(int socket);
    // True when the connection is to be reset rather than closed.
    bool answer(int socket, qsizetype index, const Reply& reply);
    bool waitOrStop(int socket, int ms);
    void addSent(qsizetype index, qint64 bytes);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QMap<QByteArray, Reply> m_replies;
    QList<Request> m_requests;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<int> m_sockets;
    // One a connection; finished ones are joined as new connections come.
    std::list<Worker> m_workers;
    std::thread m_acceptor;
};
