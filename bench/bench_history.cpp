// What the run history costs: Execute All over 200 searches served from a local server with the
// history on and off (CPU time of the thread that runs them, passes alternating so that both see
// the same machine), the cost of one history write per row, the time from opening a History
// window over 10,000 stretches to its first painted chart, and the size of history.sqlite after
// many runs of 200 searches whose counts change on one run in ten.
#include "app/frmmain.h"
#include "app/historywindow.h"
#include "bench/benchsupport.h"
#include "bench/localpages.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/testhttpserver.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <time.h>

namespace {

using namespace localpages;
// Every bench here takes the same 200 searches.
constexpr int Searches = Pages;

// Printed at the end: name, value and unit.
std::map<std::string, std::pair<double, std::string>> figures;

// A search address of the usual length.
QString address(int i)
{
    return QStringLiteral("http://search.example/search/search.dll?MfcISAPICommand=GetResult&ht=1&"
                          "SortProperty=MetaEndSort&query=pocket+watch+%1&srchdesc=y&frpp=200 ")
        .arg(i);
}

void BM_ExecuteAllHistoryOnAndOff(benchmark::State& state)
{
    Window off(false);
    Window on(true);
    // A first pass of each: connections made, pages cached, the history's rows inserted.
    off.pass();
    on.pass();
    double cpuOff = 0;
    double cpuOn = 0;
    for (auto _ : state) {
        cpuOff += off.pass();
        cpuOn += on.pass();
    }
    const double passes = double(state.iterations());
    for (const Window* w : {&off, &on}) {
        for (int i = 0; i < Searches; ++i) {
            if (w->window->model()->row(i).result != QLatin1String("1,234"))
                state.SkipWithError("wrong count in a row");
        }
    }
    const QString first = QString::fromLatin1(server().url("/p0"));
    if (on.window->history().stretches(first).value(0).runs != int(state.iterations()) + 1)
        state.SkipWithError("the history did not record every pass");
    state.counters["cpu_ms_off"] = 1000 * cpuOff / passes;
    state.counters["cpu_ms_on"] = 1000 * cpuOn / passes;
    state.counters["ratio"] = cpuOn / cpuOff;
    figures["Execute All, 200 pages, CPU ms, history off"] = {1000 * cpuOff / passes, "ms"};
    figures["Execute All, 200 pages, CPU ms, history on"] = {1000 * cpuOn / passes, "ms"};
    figures["Execute All, CPU on / off"] = {cpuOn / cpuOff, "x"};
    figures["Execute All, extra CPU per row with history"] = {
        1e6 * (cpuOn - cpuOff) / passes / Searches, "us"};
}
BENCHMARK(BM_ExecuteAllHistoryOnAndOff)->Unit(benchmark::kMillisecond)->Iterations(6);

// One history write per row: 200 searches a pass, one pass one batch as Execute All makes it (or
// each run on its own, as Execute makes it); a count changes on one run in ten.
void BM_HistoryWrite(benchmark::State& state)
{
    const bool batched = state.range(0) == 1;
    QTemporaryDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc();
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")), [&] { return now; });
    int pass = 0;
    double cpu = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        {
            std::optional<HistoryStore::Batch> batch;
            if (batched)
                batch.emplace(store);
            for (int i = 0; i < Searches; ++i) {
                const int count = 100 + (pass + i) / 10;
                store.record(address(i), QStringLiteral("Search %1").arg(i),
                             {QString::number(count), 200, QString()});
            }
        }
        cpu += threadCpuSeconds() - start;
        rows += Searches;
        ++pass;
        now = now.addSecs(300);
    }
    state.counters["cpu_us_per_row"] = 1e6 * cpu / double(rows);
    figures[batched ? "history write per row, in an Execute All, CPU"
                    : "history write per row, single Execute, CPU"] = {1e6 * cpu / double(rows),
                                                                       "us"};
}
BENCHMARK(BM_HistoryWrite)->ArgName("batched")->Arg(1)->Arg(0)->Iterations(50);

// Counts the paints of one widget.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_OpenHistoryWindow(benchmark::State& state)
{
    const int stretches = int(state.range(0));
    QTemporaryDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-300LL * stretches);
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")), [&] { return now; });
    {
        HistoryStore::Batch batch(store);
        for (int i = 0; i < stretches; ++i) {
            // Every run a new count, and one in ten refused.
            const FetchOutcome outcome =
                i % 10 == 9 ? FetchOutcome{QStringLiteral("Error"), 429,
                                           QStringLiteral("HTTP 429 Too Many Requests")}
                            : FetchOutcome{QString::number(1000 + i % 97), 200, {}};
            store.record(address(0), QStringLiteral("Search 0"), outcome);
            now = now.addSecs(300);
        }
    }
    if (store.stretches(address(0)).size() != stretches) {
        state.SkipWithError("the history does not hold every stretch");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* window = new HistoryWindow(store, address(0), QStringLiteral("Search 0"));
        PaintWatch watch;
        window->chartView()->viewport()->installEventFilter(&watch);
        window->show();
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const double elapsed = seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        delete window;
        QApplication::processEvents();
    }
    figures["History window, 10,000 stretches, to the first painted chart"] = {
        1000 * total / double(state.iterations()), "ms"};
}
BENCHMARK(BM_OpenHistoryWindow)
    ->ArgName("stretches")
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// history.sqlite after this many passes over 200 searches, five minutes apart.
void BM_HistorySize(benchmark::State& state)
{
    const int passes = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-300LL * passes);
        qint64 stretches = 0;
        {
            HistoryStore store(path, [&] { return now; });
            for (int pass = 0; pass < passes; ++pass) {
                HistoryStore::Batch batch(store);
                for (int i = 0; i < Searches; ++i) {
                    // Each search's count changes on one run in ten, not all on the same run.
                    if ((pass + i) % 10 == 0 || pass == 0)
                        ++stretches;
                    store.record(address(i), QStringLiteral("Search %1").arg(i),
                                 {QString::number(100 + i + (pass + i) / 10), 200, QString()});
                }
                now = now.addSecs(300);
            }
        }
        qint64 bytes = QFileInfo(path).size();
        for (const char* suffix : {"-wal", "-shm"})
            bytes += QFileInfo(path + QLatin1String(suffix)).size();
        state.counters["runs"] = double(passes) * Searches;
        state.counters["stretches"] = double(stretches);
        state.counters["MB"] = double(bytes) / 1e6;
        state.counters["bytes_per_stretch"] = double(bytes) / double(stretches);
        const std::string name = "history.sqlite after " + std::to_string(passes * Searches) +
                                 " runs (" + std::to_string(passes) + " per search)";
        figures[name + ", MB"] = {double(bytes) / 1e6, "MB"};
        figures[name + ", bytes per stretch"] = {double(bytes) / double(stretches), "B"};
    }
}
BENCHMARK(BM_HistorySize)
    ->ArgName("passes")
    ->Arg(50)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void printSummary()
{
    std::printf("\nThe run history (2 shared cores: expect noise):\n");
    for (const auto& [name, figure] : figures)
        std::printf("  %-72s %10.2f %s\n", name.c_str(), figure.first, figure.second.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    unsetProxies();
    return runWindowBenchmarks(argc, argv, printSummary);
}
