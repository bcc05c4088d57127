// Figures for the result count fetch: the scanner against a bare find, GetResultCount over a
// local server against a bare libcurl loop, what an early stop leaves on the connection, the CPU
// that a fetch takes while it waits on a page that stopped arriving, and on a server that never
// answers, and fetches with a large HSTS file against the client of before.
#include "bench/baselinecurlclient.h"
#include "bench/benchsupport.h"
#include "runs/countscanner.h"
#include "runs/curl/curlhttpclient.h"
#include "runs/resultcount.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/testhttpserver.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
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
        TestHttpServer::Reply stalled;
        stalled.body = filler(3 * ReadSize);
        stalled.stallAfter = 100;
        s->serve("/stalled", stalled);
        TestHttpServer::Reply silent;
        silent.neverAnswer = true;
        s->serve("/silent", silent);
        TestHttpServer::Reply small;
        small.body = pageWithCountAt(100, 400);
        s->serve("/small", small);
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

// Every page through GetResultCount over the client.
void getResultCountPages(benchmark::State& state, HttpClient& client)
{
    TestHttpServer& s = server();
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

void BM_GetResultCountPages(benchmark::State& state)
{
    CurlHttpClient client;
    getResultCountPages(state, client);
}
BENCHMARK(BM_GetResultCountPages)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the client of before, which built a transfer afresh for every fetch.
void BM_GetResultCountPagesBefore(benchmark::State& state)
{
    BaselineCurlClient client;
    getResultCountPages(state, client);
}
BENCHMARK(BM_GetResultCountPagesBefore)->Unit(benchmark::kMillisecond)->Iterations(5);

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

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One fetch of the address, which ends without a count after the client's limit, repeated: the
// share of one core that the waiting takes, for the process (the local server's threads
// included) and for the thread that fetches, with the events pumped meanwhile.
void cpuWhileWaiting(benchmark::State& state, CurlHttpClient& client, const QByteArray& target,
                     const QString& expected, const char* otherwise)
{
    FakeDesktopServices services;
    services.processQtEvents = true;
    const QString address = QString::fromLatin1(server().url(target));
    double wall = 0;
    double process = 0;
    double thread = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        if (GetResultCount(address, client, services) != expected)
            state.SkipWithError(otherwise);
        thread += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        process += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["process_cpu_percent"] = 100 * process / wall;
    state.counters["thread_cpu_percent"] = 100 * thread / wall;
    state.counters["pumps_per_s"] = services.pumps / wall;
}

// A page that stops after 100 bytes, until the stall limit of 3 s ends it.
void BM_StalledReadCpu(benchmark::State& state)
{
    CurlHttpClient client(std::chrono::seconds(5), std::chrono::seconds(3));
    cpuWhileWaiting(state, client, "/stalled", QStringLiteral("Error"),
                    "the stalled page gave a count");
}
BENCHMARK(BM_StalledReadCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

// A server that takes the request and never answers, until the open limit of 3 s ends it.
void BM_OpenWaitCpu(benchmark::State& state)
{
    CurlHttpClient client(std::chrono::seconds(3), std::chrono::seconds(3));
    cpuWhileWaiting(state, client, "/silent", QString(), "the silent server's address opened");
}
BENCHMARK(BM_OpenWaitCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

// The HSTS file that a user's sessions left behind: so many sites, each good for another year.
QByteArray hstsFile(int hosts)
{
    const QByteArray date =
        QDateTime::currentDateTimeUtc().addYears(1).toString("yyyyMMdd HH:mm:ss").toLatin1();
    QByteArray bytes;
    for (int i = 0; i < hosts; ++i)
        bytes += "site" + QByteArray::number(i) + ".example \"" + date + "\"\n";
    return bytes;
}

constexpr int HstsHosts = 10000;

bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Rows fetched one after the other with a 10,000-site HSTS file, as the client of before set
// libcurl up: the file named on the transfer, which libcurl reads whole into the list its
// transfers share as each transfer begins, looking every site up in that list as it goes.
void BM_FetchWithHstsFileBefore(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QByteArray url = server().url("/small");
    QTemporaryDir dir;
    const QString path = dir.filePath("hsts.txt");
    const QByteArray file = hstsFile(HstsHosts);
    for (auto _ : state) {
        state.PauseTiming();
        if (!putFile(path, file))
            state.SkipWithError("could not write the HSTS file");
        state.ResumeTiming();
        CURLSH* share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_HSTS);
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE));
        curl_easy_setopt(easy, CURLOPT_HSTS, QFile::encodeName(path).constData());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        for (int i = 0; i < rows; ++i) {
            if (curl_easy_perform(easy) != CURLE_OK)
                state.SkipWithError("fetch failed");
        }
        // libcurl writes the file back as the handle goes.
        curl_easy_cleanup(easy);
        curl_share_cleanup(share);
    }
    state.counters["rows"] = rows;
    state.counters["hsts_sites"] = HstsHosts;
}
BENCHMARK(BM_FetchWithHstsFileBefore)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same rows through today's client, from its start (which reads the file) to its end (which
// writes it back).
void BM_FetchWithHstsFile(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString address = QString::fromLatin1(server().url("/small"));
    QTemporaryDir dir;
    HttpClientSettings settings;
    settings.hstsFile = dir.filePath("hsts.txt");
    const QByteArray file = hstsFile(HstsHosts);
    FakeDesktopServices services;
    for (auto _ : state) {
        state.PauseTiming();
        if (!putFile(settings.hstsFile, file))
            state.SkipWithError("could not write the HSTS file");
        state.ResumeTiming();
        CurlHttpClient client(settings);
        for (int i = 0; i < rows; ++i) {
            if (GetResultCount(address, client, services) != QLatin1String("1,234"))
                state.SkipWithError("wrong count");
        }
    }
    state.counters["rows"] = rows;
    state.counters["hsts_sites"] = HstsHosts;
}
BENCHMARK(BM_FetchWithHstsFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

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
