// Start-up to the first painted main window, with an empty list and with 10,000 searches in the
// search.txt beside the program: cold (a fresh process, from its launch until the window's first
// paint is done, with the peak memory of that process) and warm (another window in a running
// program). Then the installed program itself (`cmake --install` into a folder of the bench's, the
// list in the user's data folder) against a program that shows only a bare Qt window of the same
// size: both launched alike and timed to the first flush of their painted window, which Qt's own
// painting log reports. Last, the installed program's `--run-all` without a display against its
// window.
#include "app/frmmain.h"
#include "bench/benchsupport.h"
#include "platform/qtdesktopservices.h"
#include "runs/lazyhttpclient.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    LazyHttpClient client;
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

// The build installed into a folder of its own, once; the program's path, empty on failure.
const QString& installedProgram()
{
    static QTemporaryDir prefix;
    static const QString program = [] {
        QProcess install;
        install.start(QStringLiteral(TAVRIN_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(TAVRIN_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix.path()});
        if (!install.waitForFinished(120000) || install.exitCode() != 0)
            return QString();
        return prefix.filePath(QStringLiteral("bin/tavrin"));
    }();
    return program;
}

// Launches the program with the extra environment and reads Qt's painting log until the first
// flush of a painted window; the wall time to it, the child's CPU time and its peak memory in
// KB. False when no window was flushed.
bool launchUntilFlushed(const QByteArray& program, const QList<QByteArray>& extraEnv,
                        double& seconds, double& cpuSeconds, long& maxRssKb,
                        const char* argument = nullptr)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("QT_LOGGING_RULES=qt.widgets.painting=true");
    for (const QByteArray& e : extraEnv)
        env.emplace_back(e.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int err[2];
    if (pipe(err) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    // "Flushing QRegion(...) of <window>": the painted window goes to the screen.
    std::string log;
    bool flushed = false;
    char buffer[4096];
    while (spawned == 0 && !flushed) {
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        log.append(buffer, size_t(n));
        flushed = log.find("Flushing QRegion") != std::string::npos;
        // Only the unfinished last line matters for the next read.
        if (const auto nl = log.rfind('\n'); nl != std::string::npos && !flushed)
            log.erase(0, nl + 1);
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    rusage usage{};
    if (spawned == 0) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    close(err[0]);
    maxRssKb = usage.ru_maxrss;
    cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return flushed;
}

// One launch of the installed program, one of the bare window and one of the bare window with a
// line of text a repetition, back to back, so that all meet the same load on a shared machine;
// the figure is the installed program's time, with the bare windows' beside it and the ratios.
void BM_ColdStartUpInstalled(benchmark::State& state)
{
    const QString& program = installedProgram();
    if (program.isEmpty()) {
        state.SkipWithError("the build could not be installed");
        return;
    }
    // The installed program keeps the list in the user's data folder.
    QTemporaryDir data;
    if (state.range(0) > 0) {
        QDir().mkpath(data.filePath(QStringLiteral("Tavrin")));
        QFile list(data.filePath(QStringLiteral("Tavrin/search.txt")));
        if (list.open(QIODevice::WriteOnly))
            list.write(sampleList(int(state.range(0))));
    }
    const QList<QByteArray> env{"XDG_DATA_HOME=" + QFile::encodeName(data.path())};
    long peakKb = 0;
    for (auto _ : state) {
        double bare = 0, bareCpu = 0, text = 0, textCpu = 0, installed = 0, installedCpu = 0;
        long bareKb = 0, textKb = 0, installedKb = 0;
        if (!launchUntilFlushed(TAVRIN_BARE_WINDOW, {}, bare, bareCpu, bareKb) ||
            !launchUntilFlushed(TAVRIN_BARE_WINDOW, {}, text, textCpu, textKb, "--with-text") ||
            !launchUntilFlushed(QFile::encodeName(program), env, installed, installedCpu,
                                installedKb)) {
            state.SkipWithError("a program never flushed a painted window");
            break;
        }
        state.SetIterationTime(installed);
        peakKb = std::max(peakKb, installedKb);
        state.counters["child_cpu_ms"] = installedCpu * 1000;
        state.counters["bare_ms"] = bare * 1000;
        state.counters["bare_cpu_ms"] = bareCpu * 1000;
        state.counters["ratio"] = installed / bare;
        state.counters["cpu_ratio"] = installedCpu / bareCpu;
        state.counters["text_ms"] = text * 1000;
        state.counters["text_cpu_ms"] = textCpu * 1000;
        state.counters["text_ratio"] = installed / text;
    }
    state.counters["max_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["searches"] = double(state.range(0));
}
BENCHMARK(BM_ColdStartUpInstalled)
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `tavrin --run-all` of the installed program without a display, from launch to its end, over an
// empty list (its start-up, the lock, reading and saving the list), against the installed
// program's window start-up over the same list, back to back in each repetition.
void BM_ColdStartUpRunAll(benchmark::State& state)
{
    const QString& program = installedProgram();
    if (program.isEmpty()) {
        state.SkipWithError("the build could not be installed");
        return;
    }
    QTemporaryDir data;
    QDir().mkpath(data.filePath(QStringLiteral("Tavrin")));
    QFile list(data.filePath(QStringLiteral("Tavrin/search.txt")));
    if (!list.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no list file");
        return;
    }
    list.close();
    const QByteArray dataHome = "XDG_DATA_HOME=" + QFile::encodeName(data.path());
    for (auto _ : state) {
        double window = 0, windowCpu = 0;
        long windowKb = 0;
        if (!launchUntilFlushed(QFile::encodeName(program), {dataHome}, window, windowCpu,
                                windowKb)) {
            state.SkipWithError("the window was never flushed");
            break;
        }
        const ChildRun run = runChildToEnd(
            QFile::encodeName(program), {"--run-all"},
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"},
            {dataHome});
        if (run.status != 0) {
            state.SkipWithError("tavrin --run-all did not end with 0");
            break;
        }
        state.SetIterationTime(run.wall);
        state.counters["cpu_ms"] = run.cpu * 1000;
        state.counters["window_ms"] = window * 1000;
        state.counters["window_cpu_ms"] = windowCpu * 1000;
        state.counters["ratio"] = run.wall / window;
        state.counters["cpu_ratio"] = run.cpu / windowCpu;
    }
}
BENCHMARK(BM_ColdStartUpRunAll)
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_WarmStartUp(benchmark::State& state)
{
    Folder folder(int(state.range(0)));
    FolderServices services(folder.dir.path());
    LazyHttpClient client;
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
    // And the lists' locks go into a state folder of our own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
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
