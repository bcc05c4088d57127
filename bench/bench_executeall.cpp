// Execute All over 200 searches served from a local server, against `tavrin --run-all` over the same
// list (in this process, and as the program itself), a bare libcurl loop that fetches the same
// pages with the same early stop, and urlwatch checking the same pages: wall time and CPU time of
// each and their ratios. Pages are 60 KB with the count in their third read. Our own CPU time is
// that of the thread that runs the searches (the server runs on threads of its own in this
// process); that of the program and of urlwatch is of their whole process.
#include "app/frmmain.h"
#include "app/runall.h"
#include "bench/benchsupport.h"
#include "bench/localpages.h"
#include "bench/peers.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/qtdesktopservices.h"
#include "runs/countscanner.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/testhttpserver.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace {

using namespace localpages;

// Wall and CPU seconds of one pass over the 200 pages, summed over the passes of a case.
struct Figure {
    double wall = 0;
    double cpu = 0;
    int passes = 0;
    void add(double w, double c)
    {
        wall += w;
        cpu += c;
        ++passes;
    }
};
std::map<std::string, Figure> figures;

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void BM_ExecuteAll(benchmark::State& state)
{
    Window w;
    if (!w.listWritten) {
        state.SkipWithError("no list file");
        return;
    }
    frmMain& window = *w.window;
    PaintCounter counter;
    window.installEventFilter(&counter);
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = threadCpuSeconds();
        window.ExecuteAll();
        figures["Tavrin Execute All"].add(seconds(Clock::now() - start), threadCpuSeconds() - cpu);
    }
    for (int i = 0; i < Pages; ++i) {
        if (window.model()->row(i).result != QLatin1String("1,234"))
            state.SkipWithError("wrong count in a row");
    }
    state.counters["pages"] = Pages;
    state.counters["window_paints_per_row"] = double(counter.paints) / state.iterations() / Pages;
}
BENCHMARK(BM_ExecuteAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The list of the 200 pages in a folder of its own, as a window's list is.
struct ListFolder {
    QTemporaryDir dir;
    bool written = false;
    explicit ListFolder(const QString& sub = QString())
    {
        QDir().mkpath(dir.filePath(sub));
        QByteArray list;
        for (int i = 0; i < Pages; ++i)
            list += "Search " + QByteArray::number(i) + "\r\nNew\r\nNew\r\n" + pageUrl(i) + "\r\n";
        QFile file(folder(sub) + QStringLiteral("/search.txt"));
        written = file.open(QIODevice::WriteOnly) && file.write(list) == list.size();
    }
    QString folder(const QString& sub = QString()) const
    {
        return sub.isEmpty() ? dir.path() : dir.filePath(sub);
    }
};

// tavrin --run-all's run in this process, over the same pages with the same client and services
// as the window's: fetched ahead, written into the rows and the history, the list saved.
void BM_RunAll(benchmark::State& state)
{
    ListFolder list;
    if (!list.written) {
        state.SkipWithError("no list file");
        return;
    }
    FolderServices services(list.folder());
    CurlHttpClient client;
    std::FILE* out = std::fopen("/dev/null", "w");
    int status = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = threadCpuSeconds();
        status = runall::run(services, client, runall::Output::Lines, out, out);
        figures["--run-all, in this process"].add(seconds(Clock::now() - start),
                                                  threadCpuSeconds() - cpu);
    }
    std::fclose(out);
    const auto rows = searchlistfile::load(list.folder() + QStringLiteral("/search.txt"));
    if (status != 0 || !rows || rows->size() != Pages ||
        std::any_of(rows->begin(), rows->end(),
                    [](const SavedSearch& row) { return row.result != QLatin1String("1,234"); }))
        state.SkipWithError("the run did not write every count");
    state.counters["pages"] = Pages;
}
BENCHMARK(BM_RunAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The built program itself, `tavrin --run-all` from a portable copy without a display: its whole
// life, start-up and plugin loading included; CPU time of the whole child process.
void BM_RunAllProgram(benchmark::State& state)
{
    ListFolder list(QStringLiteral("program"));
    const QString program = list.folder(QStringLiteral("program")) + QStringLiteral("/tavrin");
    const QString plugin = QStringLiteral(TAVRIN_FETCH_PLUGIN);
    if (!list.written || !QFile::copy(QStringLiteral(TAVRIN_PROGRAM), program) ||
        !QFile::setPermissions(program, QFile::permissions(QStringLiteral(TAVRIN_PROGRAM))) ||
        !QFile::copy(plugin,
                     list.folder(QStringLiteral("program/")) + QFileInfo(plugin).fileName())) {
        state.SkipWithError("the program could not be copied");
        return;
    }
    QDir().mkpath(list.dir.filePath(QStringLiteral("runtime")));
    const QList<QByteArray> env{
        "XDG_RUNTIME_DIR=" + QFile::encodeName(list.dir.filePath(QStringLiteral("runtime"))),
        "XDG_CACHE_HOME=" + QFile::encodeName(list.dir.filePath(QStringLiteral("cache"))),
        "XDG_STATE_HOME=" + QFile::encodeName(list.dir.filePath(QStringLiteral("state")))};
    for (auto _ : state) {
        const ChildRun run = runChildToEnd(QFile::encodeName(program), {"--run-all"},
                                           {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                            "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                            "XDG_CACHE_HOME", "XDG_STATE_HOME"},
                                           env);
        if (run.status != 0) {
            state.SkipWithError("tavrin --run-all did not end with 0");
            break;
        }
        state.SetIterationTime(run.wall);
        figures["tavrin --run-all, program"].add(run.wall, run.cpu);
    }
    state.counters["pages"] = Pages;
}
BENCHMARK(BM_RunAllProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareCurlLoop(benchmark::State& state)
{
    std::vector<QByteArray> urls;
    for (int i = 0; i < Pages; ++i)
        urls.push_back(pageUrl(i));
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = threadCpuSeconds();
        for (const QByteArray& url : urls) {
            benchmark::DoNotOptimize(bareCurlFetch(url));
        }
        figures["bare libcurl loop"].add(seconds(Clock::now() - start), threadCpuSeconds() - cpu);
    }
    state.counters["pages"] = Pages;
}
BENCHMARK(BM_BareCurlLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first run finds every page new and fills the cache; later runs find them unchanged.
void BM_Urlwatch(benchmark::State& state)
{
    const bool first = state.range(0) == 0;
    QList<QByteArray> urls;
    for (int i = 0; i < Pages; ++i)
        urls << pageUrl(i);
    peers::Urlwatch urlwatch(urls);
    if (!urlwatch.ok) {
        state.SkipWithError("could not write urlwatch's files");
        return;
    }
    if (!first && !urlwatch.run().ok) {
        state.SkipWithError("urlwatch did not run (scripts/install-bench-deps installs it)");
        return;
    }
    for (auto _ : state) {
        const peers::Run run = urlwatch.run();
        if (!run.ok) {
            state.SkipWithError("urlwatch did not run (scripts/install-bench-deps installs it)");
            break;
        }
        state.SetIterationTime(run.wall);
        figures[first ? "urlwatch, first run" : "urlwatch, cache filled"].add(run.wall, run.cpu);
        state.counters["cpu_ms"] = run.cpu * 1000;
    }
    state.counters["pages"] = Pages;
}
BENCHMARK(BM_Urlwatch)
    ->ArgName("cache_filled")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printSummary()
{
    std::printf("\nOne pass over %d local pages, mean of the passes (2 shared cores: expect "
                "noise):\n",
                Pages);
    std::printf("  %-26s %10s %10s\n", "", "wall ms", "CPU ms");
    for (const auto& [name, f] : figures) {
        if (f.passes > 0)
            std::printf("  %-26s %10.1f %10.1f\n", name.c_str(), 1000 * f.wall / f.passes,
                        1000 * f.cpu / f.passes);
    }
    const auto ratio = [](const char* a, const char* b) {
        const auto fa = figures.find(a);
        const auto fb = figures.find(b);
        if (fa == figures.end() || fb == figures.end() || !fa->second.passes || !fb->second.passes)
            return;
        const double wa = fa->second.wall / fa->second.passes;
        const double wb = fb->second.wall / fb->second.passes;
        const double ca = fa->second.cpu / fa->second.passes;
        const double cb = fb->second.cpu / fb->second.passes;
        std::printf("  %s / %s: wall %.2fx, CPU %.2fx\n", a, b, wa / wb, ca / cb);
    };
    ratio("Tavrin Execute All", "bare libcurl loop");
    ratio("--run-all, in this process", "Tavrin Execute All");
    ratio("tavrin --run-all, program", "Tavrin Execute All");
    ratio("urlwatch, cache filled", "Tavrin Execute All");
    ratio("urlwatch, first run", "Tavrin Execute All");
}

} // namespace

int main(int argc, char** argv)
{
    unsetProxies();
    return runWindowBenchmarks(argc, argv, printSummary);
}
