#pragma once

// Shared by the benchmarks: the real desktop services over a folder of the bench's choosing, a
// sample search list, result pages, a bare libcurl fetch, and the main() of the window benches.

#include "platform/qtdesktopservices.h"
#include "runs/countscanner.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <string>

// The real services, with the program's folder where the list under test lies.
class FolderServices : public QtDesktopServices {
public:
    explicit FolderServices(QString directory) : m_directory(std::move(directory)) {}
    AppIdentity Identity() override
    {
        AppIdentity id = tavrinIdentity();
        id.directory = m_directory;
        return id;
    }

private:
    QString m_directory;
};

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
