// Saves two versions of a large list into the given search.txt in turn, without end, for a test
// that kills it at random moments.
#include "list/searchlistfile.h"
#include "tests/faults/savedlists.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Never outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    if (argc < 2)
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
