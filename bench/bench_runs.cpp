// Figures for the result count fetch: the scanner against a bare find, GetResultCount over a
// local server against a bare libcurl loop, and what an early stop leaves on the connection.
#include "bench/benchsupport.h"
#include "runs/countscanner.h"
#include "runs/curlhttpclient.h"
#include "runs/resultcount.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/testhttpserver.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <string_view>

namespace {

constexpr int Pages = 200;

TestHttpServer& server()
{
    // Pages of 60 KB with the count in their third read.
    static TestHttpServer* instance = [] {
        auto* s = new TestHttpServer;
        TestHttpServer::Reply reply;
        reply.body = pageWithCountAt(2 * ReadSize + 300, 60 * 1024);
        for (int i = 0; i < Pages; ++i)
            s->serve("/p" + QByteArray::number(i), reply);
        reply.body = pageWithCountAt(5000, 2 * 1024 * 1024);
        reply.pieceSize = 16384;
        s->serve("/big", reply);
        return s;
    }();
    return *instance;
}

void BM_ScanPageWithoutMarker(benchmark::State& state)
{
    const QByteArray page = filler(1024 * 1024);
    for (auto _ : state) {
        CountScanner scanner;
        for (qsizetype at = 0; at < page.size(); at += ReadSize)
            scanner.feed(QByteArrayView(page).sliced(at, std::min(ReadSize, page.size() - at)));
        scanner.feed({});
        benchmark::DoNotOptimize(scanner.outcome());
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ScanPageWithoutMarker);

void BM_FindMarkerBare(benchmark::State& state)
{
    const QByteArray page = filler(1024 * 1024);
    const std::string_view bytes(page.constData(), size_t(page.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes.find(CountMarker));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_FindMarkerBare);

void BM_GetResultCountPages(benchmark::State& state)
{
    TestHttpServer& s = server();
    CurlHttpClient client;
    FakeDesktopServices services;
    for (auto _ : state) {
        for (int i = 0; i < Pages; ++i) {
            const QString address = QString::fromLatin1(s.url("/p" + QByteArray::number(i)));
            if (GetResultCount(address, client, services) != QLatin1String("1,234"))
                state.SkipWithError("wrong count");
        }
    }
    state.counters["pages"] = Pages;
}
BENCHMARK(BM_GetResultCountPages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareCurlPages(benchmark::State& state)
{
    TestHttpServer& s = server();
    for (auto _ : state) {
        for (int i = 0; i < Pages; ++i) {
            const QByteArray url = s.url("/p" + QByteArray::number(i));
            benchmark::DoNotOptimize(bareCurlFetch(url));
        }
    }
    state.counters["pages"] = Pages;
}
BENCHMARK(BM_BareCurlPages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BytesTakenOfLargePage(benchmark::State& state)
{
    TestHttpServer& s = server();
    CurlHttpClient client;
    FakeDesktopServices services;
    const QString address = QString::fromLatin1(s.url("/big"));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetResultCount(address, client, services));
    state.counters["taken_bytes"] = double(client.lastBytesTaken());
    state.counters["page_bytes"] = 2 * 1024 * 1024;
}
BENCHMARK(BM_BytesTakenOfLargePage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
