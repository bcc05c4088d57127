// loadAll and saveAll of a list of 10,000 searches, against reading and writing the same bytes
// with plain file calls; and the memory loadAll takes at its peak for a list near the largest
// it reads.
#include "app/frmmain.h"
#include "bench/benchsupport.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/scriptedhttpclient.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Reads the whole file with stdio, as a plain program would.
double plainRead(const QByteArray& path, std::size_t size)
{
    std::vector<char> buffer(size);
    const auto start = Clock::now();
    FILE* f = std::fopen(path.constData(), "rb");
    const std::size_t got = std::fread(buffer.data(), 1, size, f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    return seconds(Clock::now() - start);
}

// Reads the file line by line with the standard library, keeping every line, as a plain program
// that wants the lines would.
double plainLines(const QByteArray& path)
{
    const auto start = Clock::now();
    std::ifstream in(path.constData(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    benchmark::DoNotOptimize(lines.data());
    return seconds(Clock::now() - start);
}

// Writes the bytes with stdio; durably, as saveAll does, when asked: flushed to the disk into a
// new file that then takes the old one's name.
double plainWrite(const QByteArray& path, const QByteArray& bytes, bool durable)
{
    const auto start = Clock::now();
    const QByteArray target = durable ? path + ".new" : path;
    FILE* f = std::fopen(target.constData(), "wb");
    std::fwrite(bytes.constData(), 1, bytes.size(), f);
    if (durable) {
        std::fflush(f);
        fsync(fileno(f));
    }
    std::fclose(f);
    if (durable)
        std::rename(target.constData(), path.constData());
    return seconds(Clock::now() - start);
}

struct Folder {
    QTemporaryDir dir;
    FakeDesktopServices services;
    ScriptedHttpClient client;
    explicit Folder(int searches = 10000)
    {
        services.identity.directory = dir.path();
        QFile f(dir.filePath("search.txt"));
        f.open(QIODevice::WriteOnly);
        f.write(sampleList(searches));
    }
    QByteArray path() const { return QFile::encodeName(dir.filePath("search.txt")); }
    // A window whose list is this folder's search.txt and that has loaded nothing yet: the window
    // takes its list's place once, at its start, and loads what is there then.
    std::unique_ptr<frmMain> emptyWindow()
    {
        const QString list = dir.filePath("search.txt");
        const QString aside = list + ".aside";
        QFile::rename(list, aside);
        auto window = std::make_unique<frmMain>(services, client);
        QFile::rename(aside, list);
        return window;
    }
};

void BM_loadAll(benchmark::State& state)
{
    Folder folder;
    const auto size = std::size_t(QFileInfo(folder.dir.filePath("search.txt")).size());
    double total = 0, plain = 0, lines = 0;
    for (auto _ : state) {
        // Each round loads into a fresh window; only loadAll itself is timed.
        const auto window = folder.emptyWindow();
        const auto start = Clock::now();
        window->loadAll();
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        total += t;
        plain += plainRead(folder.path(), size);
        lines += plainLines(folder.path());
        if (window->model()->rowCount() != 10000)
            state.SkipWithError("wrong row count");
    }
    state.counters["plain_ms"] = plain * 1000 / state.iterations();
    state.counters["ratio"] = total / plain;
    state.counters["plain_lines_ms"] = lines * 1000 / state.iterations();
    state.counters["ratio_lines"] = total / lines;
}

void BM_saveAll(benchmark::State& state)
{
    Folder folder;
    frmMain window(folder.services, folder.client);
    const QByteArray bytes = searchlistfile::serialize(window.model()->rows());
    const QByteArray plainPath = QFile::encodeName(folder.dir.filePath("plain.txt"));
    double total = 0, plain = 0, durable = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        window.saveAll();
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        total += t;
        plain += plainWrite(plainPath, bytes, false);
        durable += plainWrite(plainPath, bytes, true);
    }
    state.counters["plain_ms"] = plain * 1000 / state.iterations();
    state.counters["ratio"] = total / plain;
    state.counters["durable_plain_ms"] = durable * 1000 / state.iterations();
    state.counters["ratio_durable"] = total / durable;
}

// A figure of this process's status in /proc, in KiB.
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Memory that loadAll adds at its peak for a list of 61 MB, just under the largest it reads:
// the high-water mark of the resident set, reset before the load, less what was resident then.
void BM_loadAllPeak(benchmark::State& state)
{
    Folder folder(320000);
    const double fileMb = QFileInfo(folder.dir.filePath("search.txt")).size() / 1e6;
    double peakMb = 0;
    for (auto _ : state) {
        const auto window = folder.emptyWindow();
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            state.SkipWithError("the peak of the resident set can't be reset here");
            break;
        }
        clear.close();
        const long before = statusKb("VmRSS:");
        window->loadAll();
        peakMb = std::max(peakMb, (statusKb("VmHWM:") - before) / 1024.0);
        if (window->model()->rowCount() != 320000)
            state.SkipWithError("wrong row count");
    }
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MiB"] = peakMb;
    state.counters["peak_per_file_byte"] = peakMb * 1024 * 1024 / (fileMb * 1e6);
}

BENCHMARK(BM_loadAll)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadAllPeak)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saveAll)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
