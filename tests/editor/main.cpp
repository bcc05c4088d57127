#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <memory>

std::unique_ptr<QObject> makeAddressBuilderTest();
std::unique_ptr<QObject> makeEbayWindowTest();

// One executable for the folder: the plain rules first, then the window.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const std::unique_ptr<QObject> tests[] = {makeAddressBuilderTest(), makeEbayWindowTest()};
    int failures = 0;
    for (const auto& test : tests)
        failures += QTest::qExec(test.get(), argc, argv);
    return failures;
}
