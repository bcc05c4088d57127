// The cost of a desktop notification to the window: the call itself (it never waits for the
// server) and the round trip until the server's answer, with a notification server on the bus,
// with a bus but no server, and with no bus at all.
#include "platform/desktopnotifier.h"
#include "platform/qtdesktopservices.h"
#include "tests/support/notificationserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// A private bus, optionally with a notification server answering from a thread of its own, as
// a server in another process would.
struct Bus {
    PrivateBus bus;
    QThread serverThread;
    std::unique_ptr<NotificationServer> server;

    explicit Bus(bool withServer)
    {
        if (bus.address().isEmpty() || !withServer)
            return;
        server = std::make_unique<NotificationServer>(bus.connect());
        server->moveToThread(&serverThread);
        serverThread.start();
    }
    ~Bus()
    {
        serverThread.quit();
        serverThread.wait();
    }
};

void notifyOnBus(benchmark::State& state, bool withServer)
{
    Bus bus(withServer);
    if (bus.bus.address().isEmpty()) {
        state.SkipWithError("dbus-daemon could not be started");
        return;
    }
    DesktopNotifier notifier(bus.bus.connect(), QStringLiteral("Tavrin"),
                             QStringLiteral("example.larkfieldworks.Tavrin"));
    bool answered = false;
    QObject::connect(&notifier, &DesktopNotifier::answered, [&] { answered = true; });
    double callSeconds = 0;
    double answerSeconds = 0;
    for (auto _ : state) {
        answered = false;
        const auto start = Clock::now();
        notifier.notify(QStringLiteral("search-1"), QStringLiteral("Pocket watches"),
                        QStringLiteral("38 items found"), [] {});
        const auto called = Clock::now();
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = Clock::now();
        callSeconds += std::chrono::duration<double>(called - start).count();
        answerSeconds += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(called - start).count());
    }
    const double n = double(state.iterations());
    state.counters["call_us"] = callSeconds / n * 1e6;
    state.counters["answer_us"] = answerSeconds / n * 1e6;
}

// The window's cost of one notification: the call, which returns before the server answers.
void BM_NotifyWithServer(benchmark::State& state)
{
    notifyOnBus(state, true);
}
BENCHMARK(BM_NotifyWithServer)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NotifyBusWithoutServer(benchmark::State& state)
{
    notifyOnBus(state, false);
}
BENCHMARK(BM_NotifyBusWithoutServer)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The first notification of a run of the program also connects to the session bus, once.
void BM_FirstConnectToBus(benchmark::State& state)
{
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        state.SkipWithError("dbus-daemon could not be started");
        return;
    }
    int made = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("bench-%1").arg(++made);
        const bool connected = QDBusConnection::connectToBus(bus.address(), name).isConnected();
        QDBusConnection::disconnectFromBus(name);
        if (!connected) {
            state.SkipWithError("could not connect to the bus");
            break;
        }
    }
}
BENCHMARK(BM_FirstConnectToBus)->Unit(benchmark::kMicrosecond);

// No session bus: the real services, the first call included (it finds that there is no bus).
void BM_NotifyWithoutBus(benchmark::State& state)
{
    for (auto _ : state) {
        QtDesktopServices services;
        services.Notify(QStringLiteral("search-1"), QStringLiteral("Pocket watches"),
                        QStringLiteral("38 items found"), [] {});
    }
}
BENCHMARK(BM_NotifyWithoutBus)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-bench-bus");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
