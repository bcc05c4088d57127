// Saves the list file for the fault tests, in a process of its own:
//   faults_saver <search.txt>
//       saves two versions of a large list in turn, without end, for a test that kills it at
//       random moments;
//   faults_saver in-place <search.txt> <state folder> <rows> <file-size limit> now|at-write
//       loads the list, then saves <rows> rows of the new version under a file-size limit set
//       before the save or just before the file is written over, and prints the save's reason
//       (an empty line when it saved).
#include "app/mmain.h"
#include "list/searchlistfile.h"
#include "tests/faults/savedlists.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

bool limitFileSize(rlim_t bytes)
{
    const struct rlimit limit = {bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

int saveInPlace(char** argv)
{
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString stateFolder = QString::fromLocal8Bit(argv[3]);
    const int rows = std::atoi(argv[4]);
    const auto limit = rlim_t(std::atoll(argv[5]));
    const bool atWrite = std::strcmp(argv[6], "at-write") == 0;
    searchlistfile::FileState state;
    if (!searchlistfile::load(path, state))
        return 3;
    // As the program does from its first line: a write past the limit then fails with EFBIG
    // rather than ending the process.
    catchFileSizeSignal();
    if (!atWrite && !limitFileSize(limit))
        return 4;
    searchlistfile::SaveOptions options{QDateTime::currentDateTime(), stateFolder, {}};
    if (atWrite)
        options.beforeWriteInPlace = [limit](const QString&) { limitFileSize(limit); };
    const QString reason = searchlistfile::save(path, savedlists::version(1, rows), state, options);
    std::fputs(reason.toLocal8Bit().append('\n').constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Never outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    if (argc == 7 && std::strcmp(argv[1], "in-place") == 0)
        return saveInPlace(argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QList<SavedSearch> versions[2] = {savedlists::version(0), savedlists::version(1)};
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (int i = 1;; i ^= 1) {
        if (!searchlistfile::save(path, versions[i]).isEmpty())
            return 1;
    }
}
