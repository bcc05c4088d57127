// The program's start-up over the program folder given on the command line, for the test that
// ends it with signals: it deletes the first search, says "running", and runs all the others,
// saying "ran <name>" as each search's result comes into its row.
#include "app/frmmain.h"
#include "list/searchlistmodel.h"
#include "tests/support/programchild.h"

#include <QSet>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <memory>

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
            // The pages of later searches are fetched ahead, so what the server has sent doesn't
            // tell which rows have their result yet; the rows do.
            auto ran = std::make_shared<QSet<int>>();
            QObject::connect(window.model(), &QAbstractItemModel::dataChanged, &window,
                             [&window, ran](const QModelIndex& top, const QModelIndex& bottom) {
                                 for (int r = top.row(); r <= bottom.row(); ++r) {
                                     const SavedSearch& row = window.model()->row(r);
                                     if (row.result == QLatin1String("New") || ran->contains(r))
                                         continue;
                                     ran->insert(r);
                                     std::fprintf(stdout, "ran %s\n", qPrintable(row.name));
                                     std::fflush(stdout);
                                 }
                             });
            window.ExecuteAll();
        });
    });
}
