// Execute All over 200 searches served from a local server, against a bare libcurl loop that
// fetches the same pages with the same early stop, and against urlwatch checking the same pages:
// wall time and CPU time of each and their ratios. Pages are 60 KB with the count in their third
// read. Our own CPU time is that of the thread that runs the searches (the server runs on threads
// of its own in this process); urlwatch's is that of its whole process.
#include "app/frmmain.h"
#include "bench/benchsupport.h"
#include "bench/localpages.h"
#include "bench/peers.h"
#include "list/searchlistmodel.h"
#include "platform/qtdesktopservices.h"
#include "runs/countscanner.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/testhttpserver.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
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
    ratio("urlwatch, cache filled", "Tavrin Execute All");
    ratio("urlwatch, first run", "Tavrin Execute All");
}

} // namespace

int main(int argc, char** argv)
{
    unsetProxies();
    return runWindowBenchmarks(argc, argv, printSummary);
}
