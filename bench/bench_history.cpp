// What the run history costs: Execute All over 200 searches served from a local server with the
// history on and off (CPU time of the thread that runs them, passes alternating so that both see
// the same machine), the cost of one history write per row, the time from opening a History
// window over 10,000 and 2,000,000 stretches to its first painted chart and the memory it takes,
// what a run costs while that window is open, the first start of the main window after an upgrade
// over 2,000,000 stretches written before the chart's sums existed, and the size of history.sqlite
// after many runs of 200 searches whose counts change on one run in ten.
#include "app/frmmain.h"
#include "app/historytablemodel.h"
#include "app/historywindow.h"
#include "bench/benchsupport.h"
#include "bench/localpages.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/testhttpserver.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <time.h>
#include <unistd.h>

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

// Shows the window and waits for its chart's first paint (a window without history has none: its
// own paint).
void showAndPaint(HistoryWindow& window)
{
    PaintWatch watch;
    QWidget* painted = window.table()->rowCount() > 0 ? window.chartView()->viewport()
                                                      : static_cast<QWidget*>(&window);
    painted->installEventFilter(&watch);
    window.show();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    painted->removeEventFilter(&watch);
}

// Waits for the chart's next paint, as the event loop would after a run.
void waitForRepaint(HistoryWindow& window)
{
    PaintWatch watch;
    window.chartView()->viewport()->installEventFilter(&watch);
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (!watch.painted && Clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    window.chartView()->viewport()->removeEventFilter(&watch);
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The outcome of the nth run of the long history: each a new count, one in ten refused.
FetchOutcome nthOutcome(qint64 i)
{
    if (i % 10 == 9)
        return {QStringLiteral("Error"), 429, QStringLiteral("HTTP 429 Too Many Requests")};
    return {QString::number(1000 + (i * 7919) % 500), 200, {}};
}

const QDateTime kHistoryStart(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);

// A history of one search watched every minute, each run a new stretch: 2,000,000 are about four
// years. Written once through the store, as the program writes it, and kept beside the benchmark
// for the next time, since writing it takes minutes.
QString longHistory(int stretches)
{
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench-history");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/history-%1.sqlite").arg(stretches);
    {
        HistoryStore probe(path);
        const QList<Stretch> latest = probe.stretches(address(0), 1);
        if (!latest.isEmpty() && latest.first().id >= stretches)
            return path;
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    std::printf("Writing a history of %d stretches into %s (once)...\n", stretches,
                qPrintable(path));
    std::fflush(stdout);
    QDateTime now = kHistoryStart;
    HistoryStore store(path, [&] { return now; });
    for (qint64 i = 0; i < stretches;) {
        HistoryStore::Batch batch(store);
        for (const qint64 end = std::min<qint64>(stretches, i + 50000); i < end; ++i) {
            store.record(address(0), QStringLiteral("Search 0"), nthOutcome(i));
            now = now.addSecs(60);
        }
    }
    return path;
}

std::string thousands(qint64 n)
{
    return QLocale(QLocale::English).toString(n).toStdString();
}

void BM_OpenHistoryWindow(benchmark::State& state)
{
    const int stretches = int(state.range(0));
    const QString path = longHistory(stretches);
    HistoryStore store(path);
    if (store.stretches(address(0), 1).value(0).id < stretches) {
        state.SkipWithError("the history does not hold every stretch");
        return;
    }
    // The baseline: the same store with a History window over a search without history.
    double emptyMB = 0;
    {
        HistoryWindow empty(store, address(1), QStringLiteral("Search 1"));
        showAndPaint(empty);
        QApplication::processEvents();
        emptyMB = residentMB();
    }
    QApplication::processEvents();

    double total = 0;
    double slowest = 0;
    double extraMB = 0;
    qsizetype points = 0;
    int chartWidth = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* window = new HistoryWindow(store, address(0), QStringLiteral("Search 0"));
        showAndPaint(*window);
        const double elapsed = seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        slowest = std::max(slowest, elapsed);
        extraMB = std::max(extraMB, residentMB() - emptyMB);
        points = window->countSeries()->points().size();
        chartWidth = window->chartView()->width();
        delete window;
        QApplication::processEvents();
    }
    const std::string name = "History window, " + thousands(stretches) + " stretches";
    figures[name + ", to the first painted chart (mean)"] = {
        1000 * total / double(state.iterations()), "ms"};
    figures[name + ", to the first painted chart (slowest)"] = {1000 * slowest, "ms"};
    figures[name + ", memory above an empty one"] = {extraMB, "MB"};
    figures[name + ", points of the count line per pixel of the chart"] = {
        double(points) / chartWidth, ""};
    state.counters["extra_MB"] = extraMB;
}
BENCHMARK(BM_OpenHistoryWindow)
    ->ArgName("stretches")
    ->Arg(10000)
    ->Arg(2000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a run adds to the history, on the long history: with its History window open (the run
// written, the window's table and chart given the new stretch, the chart painted again), without
// it, and what reading the whole window afresh after a run would cost instead. Runs alternate
// between a new count and the same count again.
void BM_RunWithHistoryWindowOpen(benchmark::State& state)
{
    const int stretches = int(state.range(0));
    const QString path = longHistory(stretches);
    QDateTime now;
    HistoryStore store(path, [&] { return now; });
    const QList<Stretch> latest = store.stretches(address(0), 1);
    if (latest.isEmpty()) {
        state.SkipWithError("no history");
        return;
    }
    now = latest.first().lastRun;
    int k = 0;
    const auto run = [&] {
        now = now.addSecs(60);
        // Every other run repeats the count before it.
        store.record(address(0), QStringLiteral("Search 0"),
                     {QString::number(1200 + k++ / 2 % 100), 200, {}});
    };
    HistoryWindow window(store, address(0), QStringLiteral("Search 0"));
    showAndPaint(window);

    double withWindow = 0;
    double repaint = 0;
    double without = 0;
    double reread = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        run();
        window.appendRuns();
        const double appended = seconds(Clock::now() - start);
        start = Clock::now();
        waitForRepaint(window);
        const double painted = seconds(Clock::now() - start);
        withWindow += appended;
        repaint += painted;
        state.SetIterationTime(appended + painted);

        start = Clock::now();
        run();
        without += seconds(Clock::now() - start);
        window.appendRuns();
        waitForRepaint(window);

        start = Clock::now();
        window.refresh();
        reread += seconds(Clock::now() - start);
        waitForRepaint(window);
    }
    const double runs = double(state.iterations());
    const std::string name = "a run on a history of " + thousands(stretches) + " stretches";
    figures[name + ", History window open: written and added to the window"] = {
        1000 * withWindow / runs, "ms"};
    figures[name + ", History window open: then the chart painted again"] = {1000 * repaint / runs,
                                                                             "ms"};
    figures[name + ", no History window: written"] = {1000 * without / runs, "ms"};
    figures[name + ", the window read afresh instead of added to"] = {1000 * reread / runs, "ms"};
}
BENCHMARK(BM_RunWithHistoryWindowOpen)
    ->ArgName("stretches")
    ->Arg(2000000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The main window as start-up makes it, shown until its first paint: the seconds it took, and
// the window.
std::pair<double, std::unique_ptr<frmMain>>
startUntilPainted(DesktopServices& services, HttpClient& client, const QString& folder)
{
    const auto start = Clock::now();
    auto window = std::make_unique<frmMain>(services, client,
                                            ListPlace{folder + QStringLiteral("/search.txt"),
                                                      folder + QStringLiteral("/history.sqlite")});
    PaintWatch watch;
    window->installEventFilter(&watch);
    window->show();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const double elapsed = seconds(Clock::now() - start);
    window->removeEventFilter(&watch);
    return {elapsed, std::move(window)};
}

// A statement on the file with a connection of the bench's own.
bool runOn(const QString& path, const QString& statement)
{
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench");
        db.setDatabaseName(path);
        done = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase("bench");
    return done;
}

// The first start after an upgrade: the main window over the 200 searches and the long history
// written before the chart's sums existed, from its making to its first paint, against the same
// start over no history at all, back to back in each repetition; and when the sums, built in the
// background, were ready.
void BM_FirstStartOverAnEarlierHistory(benchmark::State& state)
{
    const QString source = longHistory(int(state.range(0)));
    QTemporaryDir empty;
    QTemporaryDir upgraded;
    const QString history = upgraded.filePath(QStringLiteral("history.sqlite"));
    for (const QTemporaryDir* dir : {&empty, &upgraded}) {
        QFile list(dir->filePath(QStringLiteral("search.txt")));
        if (!list.open(QIODevice::WriteOnly) || list.write(sampleList(Searches)) < 0) {
            state.SkipWithError("no list");
            return;
        }
    }
    if (!QFile::copy(source, history)) {
        state.SkipWithError("the history could not be copied");
        return;
    }
    FolderServices emptyServices(empty.path());
    FolderServices upgradedServices(upgraded.path());
    CurlHttpClient client;
    double emptyTotal = 0;
    double upgradedTotal = 0;
    double readyTotal = 0;
    for (auto _ : state) {
        // As an earlier version left it, again: the start before built the sums.
        if (!runOn(history, QStringLiteral("DROP TABLE IF EXISTS chart"))) {
            state.SkipWithError("the chart table could not be dropped");
            break;
        }
        auto [bare, bareWindow] = startUntilPainted(emptyServices, client, empty.path());
        bareWindow.reset();
        const auto start = Clock::now();
        auto [first, window] = startUntilPainted(upgradedServices, client, upgraded.path());
        if (window->history().chartComing()) {
            QEventLoop loop;
            QObject::connect(&window->history(), &HistoryStore::chartReady, &loop,
                             &QEventLoop::quit);
            loop.exec();
        }
        const double ready = seconds(Clock::now() - start);
        window.reset();
        QApplication::processEvents();
        state.SetIterationTime(first);
        emptyTotal += bare;
        upgradedTotal += first;
        readyTotal += ready;
    }
    const double n = double(state.iterations());
    state.counters["empty_ms"] = 1000 * emptyTotal / n;
    state.counters["ratio"] = upgradedTotal / emptyTotal;
    state.counters["sums_ready_ms"] = 1000 * readyTotal / n;
    const std::string name =
        "first start over " + thousands(state.range(0)) + " stretches without the chart's sums";
    figures[name + ", to the first paint"] = {1000 * upgradedTotal / n, "ms"};
    figures[name + ", the same start without history"] = {1000 * emptyTotal / n, "ms"};
    figures[name + ", against the start without history"] = {upgradedTotal / emptyTotal, "x"};
    figures[name + ", sums ready in the background after"] = {1000 * readyTotal / n, "ms"};
}
BENCHMARK(BM_FirstStartOverAnEarlierHistory)
    ->ArgName("stretches")
    ->Arg(2000000)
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
