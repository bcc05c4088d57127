#include <QApplication>
#include <QStandardPaths>
#include <QTest>

// Each test class lives in its own file; this runs them one after another.
QObject* makeStoreTest();
QObject* makeDrawingTest();
QObject* makeInputTest();

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    int failed = 0;
    for (QObject* t : {makeStoreTest(), makeDrawingTest(), makeInputTest()}) {
        failed += QTest::qExec(t, argc, argv);
        delete t;
    }
    return failed;
}
