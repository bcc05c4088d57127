#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// A test that fetches an address with a real site's host name runs in a network namespace of its
// own with loopback alone, its servers and its proxy inside: a request that bypassed the proxy
// fails there instead of leaving for the real site.
namespace privatenetwork {

inline const char* const Variable = "TAVRIN_PRIVATE_NETWORK";

// Run it from the test's initMain(): starts the test program again in a network namespace of its
// own (unshare -n as root, then loopback up), arguments and all, and returns only where none can
// be made, or inside one.
inline void enter()
{
    if (qEnvironmentVariableIsSet(Variable))
        return;
    const char* const up = "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up";
    const pid_t probe = ::fork();
    if (probe == 0) {
        ::execlp("unshare", "unshare", "-n", "sh", "-c", up, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (probe < 0 || ::waitpid(probe, &status, 0) != probe || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        qputenv(Variable, "no network namespace of its own could be made here (unshare -n "
                          "and ip link set lo up, as root)");
        return;
    }
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        qputenv(Variable, "the test's own command line could not be read");
        return;
    }
    QList<QByteArray> arguments = cmdline.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    const QByteArray self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit();
    const QByteArray script = QByteArray(up) + " && exec \"$0\" \"$@\"";
    std::vector<const char*> argv{"unshare",       "-n", "sh", "-c", script.constData(),
                                  self.constData()};
    for (qsizetype i = 1; i < arguments.size(); ++i)
        argv.push_back(arguments[i].constData());
    argv.push_back(nullptr);
    qputenv(Variable, "");
    ::execvp("unshare", const_cast<char* const*>(argv.data()));
    qputenv(Variable, "the test could not be started again in a network namespace of its own");
}

// Why the test runs without a private network; empty inside one.
inline QString problem()
{
    return qEnvironmentVariable(Variable, QStringLiteral("the test did not ask for a private "
                                                         "network"));
}

} // namespace privatenetwork
