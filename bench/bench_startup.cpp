// Start-up to the first painted main window, with an empty list and with 10,000 searches in the
// search.txt beside the program: cold (a fresh process, from its launch until the window's first
// paint is done, with the peak memory of that process) and warm (another window in a running
// program).
#include "app/frmmain.h"
#include "bench/benchsupport.h"
#include "platform/qtdesktopservices.h"
#include "runs/curlhttpclient.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kChildFlag[] = "--startup-child";
// A folder argument of this text makes the child show a bare window of the main window's size:
// the floor that any program on the same toolkit pays.
constexpr char kBareWindow[] = "-";

// Ends the loop once the window's first paint, children and all, has been handled.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QEventLoop& loop) : m_loop(loop) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // Queued: the rest of this paint pass comes first.
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

// Creates and shows the main window as start-up does, and returns it once it has been painted;
// nothing when no paint came within half a minute.
std::unique_ptr<frmMain> showUntilPainted(DesktopServices& services, HttpClient& client)
{
    auto window = std::make_unique<frmMain>(services, client);
    QEventLoop loop;
    FirstPaint watcher(loop);
    window->installEventFilter(&watcher);
    window->show();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    window->removeEventFilter(&watcher);
    if (!watcher.painted)
        return nullptr;
    return window;
}

struct Folder {
    QTemporaryDir dir;
    explicit Folder(int searches)
    {
        if (searches > 0) {
            QFile list(dir.filePath(QStringLiteral("search.txt")));
            if (list.open(QIODevice::WriteOnly))
                list.write(sampleList(searches));
        }
    }
};

// The child: a program start-up over the folder, which writes one byte to its standard output
// once the window is painted.
int runChild(int argc, char** argv, const char* folder)
{
    QApplication app(argc, argv);
    FolderServices services(QString::fromLocal8Bit(folder));
    CurlHttpClient client;
    std::unique_ptr<QWidget> window;
    if (std::strcmp(folder, kBareWindow) == 0) {
        window = std::make_unique<QWidget>();
        window->setFixedSize(555, 459);
        QEventLoop loop;
        FirstPaint watcher(loop);
        window->installEventFilter(&watcher);
        window->show();
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!watcher.painted)
            window.reset();
    } else {
        window = showUntilPainted(services, client);
    }
    if (!window)
        return 1;
    const char done = 'p';
    if (write(STDOUT_FILENO, &done, 1) != 1)
        return 1;
    // No tear-down: the figures are taken.
    _exit(0);
}

// Launches the child over the folder; the wall time from launch to the painted window, the
// child's CPU time and its peak memory in KB. False when no window was painted.
bool launchUntilPainted(const QByteArray& folder, double& seconds, double& cpuSeconds,
                        long& maxRssKb)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("bench_startup"), const_cast<char*>(kChildFlag),
                    const_cast<char*>(folder.constData()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char byte = 0;
    const bool painted = spawned == 0 && read(out[0], &byte, 1) == 1;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (spawned == 0)
        wait4(pid, &status, 0, &usage);
    maxRssKb = usage.ru_maxrss;
    cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return painted;
}

void BM_ColdStartUp(benchmark::State& state)
{
    Folder folder(int(state.range(0)));
    const QByteArray dir = folder.dir.path().toLocal8Bit();
    long peakKb = 0;
    double cpu = 0;
    for (auto _ : state) {
        double seconds = 0;
        long rssKb = 0;
        if (!launchUntilPainted(dir, seconds, cpu, rssKb)) {
            state.SkipWithError("the child never painted its window");
            break;
        }
        state.SetIterationTime(seconds);
        peakKb = std::max(peakKb, rssKb);
    }
    state.counters["searches"] = double(state.range(0));
    state.counters["max_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["child_cpu_ms"] = cpu * 1000;
}
// One launch a repetition, and the median of them: a launch on a shared machine is noisy.
BENCHMARK(BM_ColdStartUp)
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartUpBareWindow(benchmark::State& state)
{
    long peakKb = 0;
    double cpu = 0;
    for (auto _ : state) {
        double seconds = 0;
        long rssKb = 0;
        if (!launchUntilPainted(kBareWindow, seconds, cpu, rssKb)) {
            state.SkipWithError("the child never painted its window");
            break;
        }
        state.SetIterationTime(seconds);
        peakKb = std::max(peakKb, rssKb);
    }
    state.counters["max_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["child_cpu_ms"] = cpu * 1000;
}
BENCHMARK(BM_ColdStartUpBareWindow)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_WarmStartUp(benchmark::State& state)
{
    Folder folder(int(state.range(0)));
    FolderServices services(folder.dir.path());
    CurlHttpClient client;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = showUntilPainted(services, client);
        const auto end = Clock::now();
        if (!window) {
            state.SkipWithError("the window was never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Deleted without closing: closing would write the list.
        window.reset();
    }
    state.counters["searches"] = double(state.range(0));
}
BENCHMARK(BM_WarmStartUp)
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return runChild(argc, argv, argv[2]);
    // The settings the window reads at start-up come from an empty folder of our own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Qt wants a private runtime folder and says so in every child when there is none.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
