// CPU use of the idle program over a minute with automatic runs on (every 5 minutes, so the
// minute holds one countdown tick and no run): the main window with 20 searches, shown, and the
// event loop left to itself. TAVRIN_IDLE_SECONDS shortens or lengthens the minute.
#include "app/frmmain.h"
#include "bench/benchsupport.h"
#include "platform/qtdesktopservices.h"
#include "runs/curl/curlhttpclient.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int idleSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TAVRIN_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

void BM_IdleWithAutoRuns(benchmark::State& state)
{
    QTemporaryDir dir;
    QByteArray list;
    for (int i = 0; i < 20; ++i)
        list += "Search " + QByteArray::number(i) + "\r\n12/12/26 9:41:07 PM\r\n" +
                QByteArray::number(i) + "\r\nhttp://127.0.0.1:9/?q=" + QByteArray::number(i) +
                "\r\n";
    QFile file(dir.filePath(QStringLiteral("search.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size()) {
        state.SkipWithError("no list file");
        return;
    }
    file.close();
    FolderServices services(dir.path());
    // Through the program's own settings store, which main() pointed at a folder of ours.
    services.WriteSetting(QStringLiteral("Tavrin"), QStringLiteral("Misc"), QStringLiteral("Timer"),
                          QStringLiteral("5"));
    CurlHttpClient client;
    frmMain window(services, client);
    if (window.AutoRunMinutes != 5) {
        state.SkipWithError("the interval setting was not read");
        return;
    }
    int ticks = 0;
    QObject::connect(window.findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout,
                     [&ticks] { ++ticks; });
    int wakeups = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [&wakeups] { ++wakeups; });
    window.show();
    // Start-up's own work (the first paint) is not idle time.
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    const int seconds = idleSeconds();
    for (auto _ : state) {
        wakeups = 0;
        ticks = 0;
        QEventLoop idle;
        QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
        const double cpu = processCpuSeconds();
        const auto start = Clock::now();
        idle.exec();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double used = processCpuSeconds() - cpu;
        state.SetIterationTime(wall);
        state.counters["cpu_ms"] = used * 1000;
        state.counters["cpu_percent"] = 100 * used / wall;
        state.counters["loop_wakeups"] = wakeups;
        state.counters["ticks"] = ticks;
    }
    state.counters["idle_s"] = seconds;
}
BENCHMARK(BM_IdleWithAutoRuns)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The interval goes into a settings store of our own, never the user's.
    return runWindowBenchmarks(argc, argv);
}
