// 100 searches over a network with a 40 ms round trip: a real TLS web server (nginx, unpacked into
// the build folder) on 127.0.0.1 behind a relay of this benchmark's own that holds every byte for
// 20 ms each way. The server speaks HTTP/2 (or, in the second half, HTTP/1.1 only) over TLS,
// answers the searches' http:// addresses with a 301 to the same address on https:// and sends
// HSTS; each page is 200 KB with its count at 20 KB. Measured, each with HTTP/2 and HTTP/1.1:
// Tavrin's Execute All as it is and as it was (the libcurl client from before fetches shared
// anything, bench/baselinecurlclient, in today's window: with a client that fetches one address at
// a time the rows run one after another, as they did), a shell loop of the curl command line (one
// process a search, following the redirect), urlwatch (10 pages at a time, its default), and the
// ideal; then one Execute after the first against one round trip. Every run of Tavrin starts with
// a fresh client, as a program that has just started: its first search pays the redirect and the
// handshakes.
#include "app/frmmain.h"
#include "bench/baselinecurlclient.h"
#include "bench/benchsupport.h"
#include "bench/delayproxy.h"
#include "bench/peers.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "runs/curl/curlhttpclient.h"
#include "tests/support/pages.h"
#include "tests/support/tlstestserver.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Searches = 100;
constexpr std::chrono::milliseconds Delay{20};
constexpr double RoundTrip = 2 * Delay.count() / 1000.0;

// The server, its relay and its pages, one of each kind for the whole benchmark.
struct Site {
    std::unique_ptr<TlsTestServer> server;
    std::unique_ptr<DelayProxy> relay;
    QString problem;

    explicit Site(bool http2)
    {
        TlsTestServer::Options options;
        options.http2 = http2;
        server = std::make_unique<TlsTestServer>(options);
        problem = server->problem();
        if (!problem.isEmpty())
            return;
        const QByteArray page = pages::withCountAt(20 * 1024, 200 * 1024);
        for (int i = 0; i < Searches; ++i)
            server->put("/p" + QByteArray::number(i), page);
        relay = std::make_unique<DelayProxy>(server->port(), Delay);
        if (!relay->isListening())
            problem = QStringLiteral("the relay could not listen");
    }
    // The search's stored address: http://, as the site's are.
    QByteArray url(int i) const
    {
        return "http://127.0.0.1:" + QByteArray::number(relay->port()) + "/p" +
               QByteArray::number(i);
    }
    QList<QByteArray> urls() const
    {
        QList<QByteArray> all;
        for (int i = 0; i < Searches; ++i)
            all << url(i);
        return all;
    }
};

Site& site(bool http2)
{
    static std::map<bool, std::unique_ptr<Site>> sites;
    auto& s = sites[http2];
    if (!s)
        s = std::make_unique<Site>(http2);
    // The clients made from here on trust this site's certificate.
    if (s->problem.isEmpty())
        qputenv("CURL_CA_BUNDLE", QFile::encodeName(s->server->certificate()));
    return *s;
}

// The site for the benchmark's first argument, http2; none, and the benchmark skipped, where it
// could not be set up.
Site* siteOrSkip(benchmark::State& state)
{
    Site& s = site(state.range(0) != 0);
    if (s.problem.isEmpty())
        return &s;
    state.SkipWithError(qPrintable(s.problem));
    return nullptr;
}

// Over HTTP/2, then HTTP/1.1, timed by the benchmark itself.
void eachProtocol(benchmark::internal::Benchmark* b)
{
    b->ArgName("http2")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
}

const char* protocol(bool http2)
{
    return http2 ? "HTTP/2" : "HTTP/1.1";
}

// Mean wall seconds by figure, and the passes they came from.
struct Figure {
    double wall = 0;
    int passes = 0;
    double mean() const { return passes ? wall / passes : std::nan(""); }
};
std::map<std::string, Figure> figures;

void note(const std::string& name, double wall)
{
    figures[name].wall += wall;
    ++figures[name].passes;
}

// The main window over the site's searches, with a client of its own, shown.
struct Window {
    QTemporaryDir dir;
    FolderServices services{dir.path()};
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<frmMain> window;

    Window(const Site& site, std::unique_ptr<HttpClient> c) : client(std::move(c))
    {
        QByteArray list;
        for (int i = 0; i < Searches; ++i)
            list += "Search " + QByteArray::number(i) + "\r\nNew\r\nNew\r\n" + site.url(i) + "\r\n";
        peers::writeFile(dir.filePath(QStringLiteral("search.txt")), list);
        window = std::make_unique<frmMain>(services, *client);
        window->show();
        QApplication::processEvents();
    }
    bool allCounted() const
    {
        for (int i = 0; i < Searches; ++i) {
            if (window->model()->row(i).result != QLatin1String("1,234"))
                return false;
        }
        return window->model()->rowCount() == Searches;
    }
};

std::unique_ptr<HttpClient> makeClient(bool before)
{
    if (before)
        return std::make_unique<BaselineCurlClient>();
    return std::make_unique<CurlHttpClient>();
}

void BM_TavrinExecuteAll(benchmark::State& state)
{
    const bool http2 = state.range(0) != 0;
    const bool before = state.range(1) != 0;
    Site* s = siteOrSkip(state);
    if (!s)
        return;
    const std::string name =
        std::string("Tavrin Execute All, ") + (before ? "before" : "now") + ", " + protocol(http2);
    const int connectionsBefore = s->relay->connections();
    for (auto _ : state) {
        Window w(*s, makeClient(before));
        const auto start = Clock::now();
        w.window->ExecuteAll();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        note(name, wall);
        if (!w.allCounted())
            state.SkipWithError("a row has not got its count");
    }
    state.counters["connections_per_pass"] =
        double(s->relay->connections() - connectionsBefore) / double(state.iterations());
}
BENCHMARK(BM_TavrinExecuteAll)
    ->ArgNames({"http2", "before"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One Execute after the first, on a program that has run one search of the site.
void BM_SingleExecuteAfterTheFirst(benchmark::State& state)
{
    const bool http2 = state.range(0) != 0;
    Site* s = siteOrSkip(state);
    if (!s)
        return;
    Window w(*s, makeClient(false));
    const auto run = [&](int row) {
        w.window->list()->setCurrentIndex(w.window->model()->index(row, 0));
        const auto start = Clock::now();
        w.window->ExecuteSelected();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    run(0);
    int row = 1;
    for (auto _ : state) {
        const double wall = run(row);
        row = row % (Searches - 1) + 1;
        state.SetIterationTime(wall);
        note(std::string("one Execute after the first, ") + protocol(http2), wall);
    }
    for (int i = 0; i < 11; ++i) {
        if (w.window->model()->row(i).result != QLatin1String("1,234")) {
            const QList<Stretch> runs =
                w.window->history().stretches(w.window->model()->row(i).address, 1);
            const std::string error =
                "row " + std::to_string(i) + " has not got its count: \"" +
                w.window->model()->row(i).result.toStdString() + "\" (" +
                (runs.isEmpty() ? std::string() : runs[0].outcome.reason.toStdString()) + ")";
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_SingleExecuteAfterTheFirst)->Apply(eachProtocol)->Iterations(10);

void BM_CurlLoop(benchmark::State& state)
{
    const bool http2 = state.range(0) != 0;
    Site* s = siteOrSkip(state);
    if (!s)
        return;
    for (auto _ : state) {
        const peers::Run run = peers::curlLoop(s->urls(), s->server->certificate());
        if (!run.ok) {
            state.SkipWithError("the curl loop failed (is the curl command line installed?)");
            break;
        }
        state.SetIterationTime(run.wall);
        note(std::string("curl command line loop, ") + protocol(http2), run.wall);
    }
}
BENCHMARK(BM_CurlLoop)->Apply(eachProtocol)->Iterations(1);

// The first run finds every page new; the second finds them unchanged.
void BM_Urlwatch(benchmark::State& state)
{
    const bool http2 = state.range(0) != 0;
    Site* s = siteOrSkip(state);
    if (!s)
        return;
    peers::Urlwatch urlwatch(s->urls(), s->server->certificate());
    for (auto _ : state) {
        for (const char* pass : {"first run", "cache filled"}) {
            const peers::Run run = urlwatch.run();
            if (!run.ok) {
                state.SkipWithError(
                    "urlwatch did not run (scripts/install-bench-deps installs it)");
                return;
            }
            state.SetIterationTime(run.wall);
            note(std::string("urlwatch, ") + pass + ", " + protocol(http2), run.wall);
        }
    }
}
BENCHMARK(BM_Urlwatch)->Apply(eachProtocol)->Iterations(1);

void printSummary()
{
    std::printf("\n%d searches, pages of 200 KB with the count at 20 KB, %.0f ms round trip; "
                "mean wall time (2 shared cores: expect noise):\n",
                Searches, RoundTrip * 1000);
    // The network's floor under the rules of a run: the first search pays the redirect's round
    // trip, the TLS handshake's and its request's; the others follow, 4 at a time, a round trip
    // each.
    const double ideal = (3 + std::ceil((Searches - 1) / 4.0)) * RoundTrip;
    for (bool http2 : {true, false}) {
        const std::string p = protocol(http2);
        std::printf("  %s\n", p.c_str());
        const auto mean = [&](const std::string& name) { return figures[name + ", " + p].mean(); };
        const double now = mean("Tavrin Execute All, now");
        const double before = mean("Tavrin Execute All, before");
        const double urlwatchFirst = mean("urlwatch, first run");
        const double urlwatchFilled = mean("urlwatch, cache filled");
        const double urlwatchBest = std::fmin(urlwatchFirst, urlwatchFilled);
        const double single = mean("one Execute after the first");
        std::printf("    %-44s %9.0f ms\n", "Tavrin Execute All, now", now * 1000);
        std::printf("    %-44s %9.0f ms\n", "Tavrin Execute All, before", before * 1000);
        std::printf("    %-44s %9.0f ms\n", "curl command line loop",
                    mean("curl command line loop") * 1000);
        std::printf("    %-44s %9.0f ms\n", "urlwatch, first run", urlwatchFirst * 1000);
        std::printf("    %-44s %9.0f ms\n", "urlwatch, cache filled", urlwatchFilled * 1000);
        std::printf("    %-44s %9.0f ms\n", "ideal (4 in flight, 1 round trip each)", ideal * 1000);
        std::printf("    before / now: %.1fx; urlwatch (its faster run) / now: %.2fx; "
                    "now / ideal: %.2fx\n",
                    before / now, urlwatchBest / now, now / ideal);
        std::printf("    one Execute after the first: %.1f ms, %.2fx one round trip\n",
                    single * 1000, single / RoundTrip);
    }
}

} // namespace

int main(int argc, char** argv)
{
    unsetProxies();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    return runWindowBenchmarks(argc, argv, printSummary);
}
