// Plays alert sounds back to back, as a program left watching does, and says after each series how
// many of them the sound service played. Series are given as "<count> file <path>" or
// "<count> theme <event id>". A crash in the sound service ends it before its last line.
#include "platform/soundplayer.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Never outlive the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    if (argc < 4 || (argc - 1) % 3 != 0)
        return 2;
    for (int a = 1; a + 2 < argc; a += 3) {
        const int count = std::atoi(argv[a]);
        const bool file = std::strcmp(argv[a + 1], "file") == 0;
        const char* what = argv[a + 2];
        int played = 0;
        for (int i = 0; i < count; ++i) {
            if (file ? soundplayer::playFile(QString::fromLocal8Bit(what))
                     : soundplayer::playThemeSound(what))
                ++played;
        }
        std::printf("%s %s: %d of %d played\n", argv[a + 1], what, played, count);
        std::fflush(stdout);
    }
    return 0;
}
