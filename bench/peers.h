#pragma once

// The programs that Tavrin's runs are measured against, each run as a process of its own with a
// home of its own: urlwatch over a list of pages (10 at a time, its default), and a shell loop of
// the curl command line.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace peers {

using Clock = std::chrono::steady_clock;

// Wall and CPU seconds of one run of a program.
struct Run {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
};

// Runs the program to its end with the environment's proxies, home and XDG folders replaced by
// the given ones (extra holds further NAME=value pairs), its output thrown away.
inline Run spawn(const std::vector<std::string>& arguments, const QString& home,
                 const std::vector<std::string>& extra = {}, const QString& errors = {})
{
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (name == "HOME" || name.starts_with("XDG_") || name.ends_with("_proxy") ||
            name.ends_with("_PROXY"))
            continue;
        env.push_back(var);
    }
    const std::string h = home.toStdString();
    env.push_back("HOME=" + h);
    env.push_back("XDG_CONFIG_HOME=" + h + "/config");
    env.push_back("XDG_CACHE_HOME=" + h + "/cache");
    env.push_back("XDG_DATA_HOME=" + h + "/data");
    for (const std::string& e : extra)
        env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray errorFile = errors.isEmpty() ? QByteArray("/dev/null") : errors.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// urlwatch over the pages, with its configuration, cache and home in a folder of our own. The
// first run finds every page new and fills its cache; later ones find them unchanged.
class Urlwatch {
public:
    // caFile: the certificates it trusts, when not the system's.
    explicit Urlwatch(const QList<QByteArray>& urls, const QString& caFile = {}) : m_caFile(caFile)
    {
        QByteArray jobs;
        for (qsizetype i = 0; i < urls.size(); ++i)
            jobs += (i ? "---\n" : "") + QByteArray("name: p") + QByteArray::number(i) +
                    "\nurl: \"" + urls[i] + "\"\n";
        // Reports go to standard output only, which is thrown away.
        const QByteArray config = "display:\n  new: true\n  error: true\n  unchanged: false\n"
                                  "report:\n  text:\n    details: false\n"
                                  "  stdout:\n    enabled: true\n    color: false\n"
                                  "  email:\n    enabled: false\n";
        ok = writeFile(path("urls.yaml"), jobs) && writeFile(path("cfg.yaml"), config) &&
             writeFile(path("hooks.py"), {});
    }
    bool ok = false;

    Run run()
    {
        std::vector<std::string> extra;
        if (!m_caFile.isEmpty()) {
            // Python's requests takes its trusted certificates from here.
            extra.push_back("REQUESTS_CA_BUNDLE=" + m_caFile.toStdString());
            extra.push_back("SSL_CERT_FILE=" + m_caFile.toStdString());
        }
        return spawn({"urlwatch", "--urls", path("urls.yaml").toStdString(), "--config",
                      path("cfg.yaml").toStdString(), "--hooks", path("hooks.py").toStdString(),
                      "--cache", path("cache.db").toStdString()},
                     m_dir.path(), extra, path("stderr.txt"));
    }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

private:
    QTemporaryDir m_dir;
    QString m_caFile;
};

// The curl command line over the pages, one process a page, following redirects, each page read
// whole.
inline Run curlLoop(const QList<QByteArray>& urls, const QString& caFile)
{
    QTemporaryDir home;
    std::vector<std::string> args{"sh", "-c",
                                  "for u in \"$@\"; do curl -sSfL --cacert \"$CA\" -o /dev/null "
                                  "\"$u\" || exit 1; done",
                                  "sh"};
    for (const QByteArray& url : urls)
        args.push_back(url.toStdString());
    return spawn(args, home.path(), {"CA=" + caFile.toStdString()});
}

} // namespace peers
