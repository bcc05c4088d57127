#pragma once

// Shared by the benchmarks: the real desktop services over a folder of the bench's choosing, a
// sample search list, result pages, a bare libcurl fetch, and the main() of the window benches.

#include "runs/countscanner.h"
#include "tests/support/folderservices.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The bytes of a search.txt with the given number of searches, each with a stored address.
inline QByteArray sampleList(int searches)
{
    QByteArray bytes;
    for (int i = 0; i < searches; ++i) {
        bytes += "Search number " + QByteArray::number(i) + "\r\n12/12/26 9:41:07 PM\r\n" +
                 QByteArray::number(i % 50) +
                 "\r\nhttp://search.example/search/search.dll?MfcISAPICommand=GetResult&ht=1&"
                 "SortProperty=MetaEndSort&query=pocket+watch+" +
                 QByteArray::number(i) + "&srchdesc=y&frpp=200 \r\n";
    }
    return bytes;
}

// Result-page filler: rows of an item list, cut to the size.
inline QByteArray filler(qsizetype size)
{
    static const QByteArray line = "<td class=\"item\"><a href=\"/itm/1\">vintage radio</a></td>\n";
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += line;
    bytes.truncate(size);
    return bytes;
}

// A result page of the size with the count 1,234 at the position.
inline QByteArray pageWithCountAt(qsizetype at, qsizetype size)
{
    const QByteArray script = "var searchResultTotal = \"1,234\";";
    return filler(at) + script + filler(size - at - script.size());
}

// Fetches a page as a bare libcurl program would, with the same early stop as the program's own
// fetch: the transfer ends once the count and its closing quote are in.
inline std::string bareCurlFetch(const QByteArray& url)
{
    std::string page;
    auto collect = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto* page = static_cast<std::string*>(user);
        page->append(data, size * count);
        const auto at = page->find(CountMarker);
        if (at != std::string::npos &&
            page->find('"', at + CountMarker.size() + 1) != std::string::npos)
            return 0;
        return size * count;
    };
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return page;
}

// Nothing between the benchmarks and the local server.
inline void unsetProxies()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

// A program run to its end as a child: wall seconds from launch to exit, its CPU seconds (user and
// system, every thread) and its exit status; -1 when it couldn't be launched or didn't exit.
struct ChildRun {
    double wall = 0;
    double cpu = 0;
    int status = -1;
};

// Launches the program with the arguments and with this process's environment less the variables
// named in `unset` and plus the `NAME=value` texts of `extra`, and waits for it to end; its output
// goes to /dev/null.
inline ChildRun runChildToEnd(const QByteArray& program, const QList<QByteArray>& arguments,
                              const QList<QByteArray>& unset, const QList<QByteArray>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!unset.contains(entry.left(entry.indexOf('='))))
            env.emplace_back(*e);
    }
    for (const QByteArray& e : extra)
        env.emplace_back(e.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the benchmarks under a QApplication whose settings come from an empty folder of our own:
// automatic runs off unless a bench sets them, and the user's own settings never touched. The
// summary, if any, is printed once they are done.
inline int runWindowBenchmarks(int argc, char** argv, void (*summary)() = nullptr)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (summary)
        summary();
    return 0;
}
