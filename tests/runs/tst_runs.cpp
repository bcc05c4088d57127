/*
 * Runs the rules, result-count and libcurl client suites in one process with test-mode paths, and
 * returns their summed failure counts.
 */
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

int runRulesTests(int argc, char** argv);
int runResultCountTests(int argc, char** argv);
int runCurlHttpClientTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    failed += runRulesTests(argc, argv);
    failed += runResultCountTests(argc, argv);
    failed += runCurlHttpClientTests(argc, argv);
    return failed;
}
