#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

int runListFileFaultTests(int argc, char** argv, bool ownMounts);
int runNetworkFaultTests(int argc, char** argv);
int runWindowFaultTests(int argc, char** argv);

int main(int argc, char** argv)
{
    // Mounts of our own (a full file system, a read-only one) need a mount namespace of our own,
    // taken before any thread starts, whose mounts never reach the rest of the machine.
    const bool ownMounts = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    failed += runListFileFaultTests(argc, argv, ownMounts);
    failed += runNetworkFaultTests(argc, argv);
    failed += runWindowFaultTests(argc, argv);
    return failed;
}
