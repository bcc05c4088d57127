#include "app/endsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signals whose handler EndSignals installed, each with its disposition before.
struct sigaction g_before[std::size(kSignals)];
bool g_installed[std::size(kSignals)] = {};

// The handler's end [0] and the event loop's end [1] of a socket pair: a signal can interrupt
// anything, so its handler only writes the signal's number, and the events do the rest.
int g_sockets[2] = {-1, -1};

extern "C" void onRunEndSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    // A full socket already holds a signal that ends the program.
    [[maybe_unused]] const ssize_t n = ::write(g_sockets[0], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals()
{
    Q_ASSERT(g_sockets[0] < 0);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_sockets) != 0) {
        g_sockets[0] = g_sockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        const int before = m_signal;
        if (drain() && before == 0)
            emit received(m_signal);
    });
    struct sigaction action = {};
    action.sa_handler = onRunEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // Ignored since the start (nohup): whoever started the program wants it to go on.
        g_installed[i] = ::sigaction(kSignals[i], nullptr, &g_before[i]) == 0 &&
                         g_before[i].sa_handler != SIG_IGN &&
                         ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals()
{
    if (g_sockets[0] < 0)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_installed[i])
            ::sigaction(kSignals[i], &g_before[i], nullptr);
        g_installed[i] = false;
    }
    delete m_notifier;
    ::close(g_sockets[0]);
    ::close(g_sockets[1]);
    g_sockets[0] = g_sockets[1] = -1;
}

bool EndSignals::drain()
{
    char bytes[16];
    ssize_t n = 0;
    while (g_sockets[1] >= 0 && (n = ::read(g_sockets[1], bytes, sizeof bytes)) > 0) {
        if (m_signal == 0)
            m_signal = bytes[0];
    }
    return m_signal != 0;
}

int EndSignals::signal()
{
    drain();
    return m_signal;
}

void EndSignals::raiseAgain(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}
