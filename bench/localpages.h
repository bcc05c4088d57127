#pragma once

// Shared by the benchmarks that run the main window over local pages: 200 result pages of 60 KB,
// each with its count in its third read, on a local server; the main window over a list of them;
// and the clocks the figures are taken with.

#include "app/frmmain.h"
#include "bench/benchsupport.h"
#include "history/historystore.h"
#include "runs/curl/curlhttpclient.h"
#include "runs/httpclient.h"
#include "tests/support/testhttpserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <time.h>

namespace localpages {

using Clock = std::chrono::steady_clock;
constexpr int Pages = 200;

inline TestHttpServer& server()
{
    static TestHttpServer* instance = [] {
        auto* s = new TestHttpServer;
        TestHttpServer::Reply reply;
        reply.body = pageWithCountAt(2 * ReadSize + 300, 60 * 1024);
        for (int i = 0; i < Pages; ++i)
            s->serve("/p" + QByteArray::number(i), reply);
        return s;
    }();
    return *instance;
}

inline QByteArray pageUrl(int i)
{
    return server().url("/p" + QByteArray::number(i));
}

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The main window over a list of the 200 pages, never run yet, in a folder of its own, shown.
struct Window {
    QTemporaryDir dir;
    FolderServices services{dir.path()};
    CurlHttpClient client;
    std::unique_ptr<frmMain> window;
    bool listWritten = false;

    // With `history`, the run history is turned on or off before the window shows.
    explicit Window(std::optional<bool> history = std::nullopt)
    {
        QByteArray list;
        for (int i = 0; i < Pages; ++i)
            list += "Search " + QByteArray::number(i) + "\r\nNew\r\nNew\r\n" + pageUrl(i) + "\r\n";
        QFile file(dir.filePath(QStringLiteral("search.txt")));
        listWritten = file.open(QIODevice::WriteOnly) && file.write(list) == list.size();
        file.close();
        window = std::make_unique<frmMain>(services, client);
        if (history)
            window->history().setEnabled(*history);
        window->show();
        QApplication::processEvents();
    }
    // CPU seconds of one Execute All on this thread.
    double pass()
    {
        const double cpu = threadCpuSeconds();
        window->ExecuteAll();
        return threadCpuSeconds() - cpu;
    }
};

} // namespace localpages
