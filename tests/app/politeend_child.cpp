// The program's start-up over the program folder given on the command line, for the test that
// ends it with signals: it deletes the first search, says "running", and runs all the others.
#include "app/frmmain.h"
#include "list/searchlistmodel.h"
#include "tests/support/programchild.h"

#include <QTimer>
#include <QTreeView>

#include <cstdio>

int main(int argc, char* argv[])
{
    return startAsTheProgram(argc, argv, [](frmMain& window) {
        QTimer::singleShot(0, &window, [&window] {
            if (window.model()->rowCount() > 0) {
                window.list()->setCurrentIndex(window.model()->index(0, 0));
                window.DeleteSelected();
            }
            std::fputs("running\n", stdout);
            std::fflush(stdout);
            window.ExecuteAll();
        });
    });
}
