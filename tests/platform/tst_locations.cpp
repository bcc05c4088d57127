/*
 * Tests the locations functions: where the user's data folder goes for a portable or installed
 * program, the order in which the sound file is searched for, the writable-folder check, and the
 * state and runtime folders taken from the XDG variables. Each case builds its own tree in a
 * QTemporaryDir and passes those paths in, so the results do not depend on the machine. The state
 * and runtime tests set and restore environment variables around each call.
 */
#include "platform/locations.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes empty files, their paths relative to the folder.
void makeFiles(const QTemporaryDir& dir, const QStringList& files)
{
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        // Parent folders are made first; opening for writing then creates each file empty.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

} // namespace

class TestLocations : public QObject {
    Q_OBJECT

private slots:
    void userDataFolder_data();
    void userDataFolder();
    void soundFile_data();
    void soundFile();
    void writableFolders();
    void stateAndRuntimeFolders_data();
    void stateAndRuntimeFolders();
    void stateFolderOfTests();
};

void TestLocations::userDataFolder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected"); // relative to the temporary folder
    // Of these rows, only this one yields the program's own folder: it is writable and holds the
    // sound beside the program.
    QTest::newRow("portable copy: beside the program")
        << QStringList{"dist/tavrin", "dist/SOUND.WAV"} << true << "dist";
    QTest::newRow("installed, read-only bin: the user's data folder")
        << QStringList{"usr/bin/tavrin", "usr/share/tavrin/SOUND.WAV"} << false
        << "home/.local/share/Tavrin";
    // A writable flag of false sends even a flat copy to the user's folder.
    QTest::newRow("read-only folder of a copy: the user's data folder")
        << QStringList{"dist/tavrin"} << false << "home/.local/share/Tavrin";
    // Root, or an install into a prefix of the user's own (~/.local): the shared files show
    // the installed layout.
    QTest::newRow("installed, writable bin: still the user's data folder")
        << QStringList{"usr/bin/tavrin", "usr/share/tavrin/SOUND.WAV"} << true
        << "home/.local/share/Tavrin";
}

void TestLocations::userDataFolder()
{
    QFETCH(QStringList, files);
    QFETCH(bool, writable);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    makeFiles(dir, files);
    // The program's folder is the folder of the first listed file.
    const QString programDir = QFileInfo(dir.filePath(files.first())).path();
    // The third argument is the base for the user's data, so the test never touches the real home.
    QCOMPARE(locations::userDataFolder(programDir, writable, dir.filePath("home/.local/share")),
             dir.filePath(expected));
}

void TestLocations::soundFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected"); // relative to the temporary folder, empty: none
    // The program lives in prefix/bin, started from the folder "cwd".
    QTest::newRow("current folder first")
        << QStringList{"cwd/SOUND.WAV", "prefix/bin/SOUND.WAV", "prefix/share/tavrin/SOUND.WAV"}
        << "cwd/SOUND.WAV";
    // Beside the program comes after the current folder and before share/tavrin.
    QTest::newRow("then beside the program")
        << QStringList{"prefix/bin/SOUND.WAV", "prefix/share/tavrin/SOUND.WAV"}
        << "prefix/bin/SOUND.WAV";
    QTest::newRow("then the installed one")
        << QStringList{"prefix/share/tavrin/SOUND.WAV"} << "prefix/share/tavrin/SOUND.WAV";
    // When no file is found, an empty QString is expected.
    QTest::newRow("none: the desktop's sound") << QStringList{} << "";
    // A folder named SOUND.WAV in cwd is passed over, so the search goes on and finds the
    // installed file.
    QTest::newRow("a folder of that name is no sound")
        << QStringList{"cwd/SOUND.WAV/x", "prefix/share/tavrin/SOUND.WAV"}
        << "prefix/share/tavrin/SOUND.WAV";
}

void TestLocations::soundFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    makeFiles(dir, files);
    // Both folders must exist even in rows that put no files in them.
    QDir().mkpath(dir.filePath("cwd"));
    QDir().mkpath(dir.filePath("prefix/bin"));
    QCOMPARE(locations::soundFile("SOUND.WAV", dir.filePath("cwd"), dir.filePath("prefix/bin")),
             expected.isEmpty() ? QString() : dir.filePath(expected));
}

void TestLocations::writableFolders()
{
    QTemporaryDir dir;
    // An existing folder counts; a missing path or a plain file does not.
    QVERIFY(locations::isWritableFolder(dir.path()));
    QVERIFY(!locations::isWritableFolder(dir.filePath("missing")));
    makeFiles(dir, {"file"});
    QVERIFY(!locations::isWritableFolder(dir.filePath("file")));
}

void TestLocations::stateAndRuntimeFolders_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QByteArray>("runtimeDir");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("runtime");
    const QString home = QDir::homePath();
    // Each variable is used only when absolute, with Tavrin appended.
    QTest::newRow("both set") << QByteArray("/s") << QByteArray("/r") << "/s/Tavrin"
                              << "/r/Tavrin";
    // With neither variable set, the runtime folder falls back to the same folder as the state.
    QTest::newRow("neither set") << QByteArray() << QByteArray() << home + "/.local/state/Tavrin"
                                 << home + "/.local/state/Tavrin";
    QTest::newRow("relative paths count as unset")
        << QByteArray("s") << QByteArray("r") << home + "/.local/state/Tavrin"
        << home + "/.local/state/Tavrin";
    QTest::newRow("runtime only") << QByteArray() << QByteArray("/run/user/7")
                                  << home + "/.local/state/Tavrin"
                                  << "/run/user/7/Tavrin";
}

void TestLocations::stateAndRuntimeFolders()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QString, state);
    QFETCH(QString, runtime);
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // A null value unsets the variable; an empty but non-null value would set it to empty.
    auto set = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_STATE_HOME", stateHome);
    set("XDG_RUNTIME_DIR", runtimeDir);
    const QString gotState = locations::stateFolder();
    const QString gotRuntime = locations::runtimeFolder();
    set("XDG_STATE_HOME", oldState.isEmpty() ? QByteArray() : oldState);
    set("XDG_RUNTIME_DIR", oldRuntime.isEmpty() ? QByteArray() : oldRuntime);
    QCOMPARE(gotState, state);
    QCOMPARE(gotRuntime, runtime);
}

void TestLocations::stateFolderOfTests()
{
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qunsetenv("XDG_STATE_HOME");
    // Test mode sends QStandardPaths to ~/.qttest, so the unset case lands under ~/.qttest/state,
    // while an absolute XDG_STATE_HOME still wins.
    QStandardPaths::setTestModeEnabled(true);
    const QString unset = locations::stateFolder();
    qputenv("XDG_STATE_HOME", "/s");
    const QString set = locations::stateFolder();
    // Test mode is turned off and the variable restored before comparing, for the same reason as
    // in stateAndRuntimeFolders.
    QStandardPaths::setTestModeEnabled(false);
    if (oldState.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", oldState);
    QCOMPARE(unset, QDir::homePath() + "/.qttest/state/Tavrin");
    QCOMPARE(set, QStringLiteral("/s/Tavrin"));
}

QTEST_GUILESS_MAIN(TestLocations)
#include "tst_locations.moc"
