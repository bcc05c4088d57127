/*
 * Installs the build tree with CMake into two temporary prefixes, once in full and once as the
 * portable component, then checks what landed there. The checks cover which files sit where, that
 * the help page and icons are the built ones, and that the desktop entry, AppStream metadata,
 * changelog and example systemd units carry the expected lines. The platform's validators also run
 * on those files when they are on the machine. A last test starts the installed program, waits for
 * its main window to be painted, ends it with SIGTERM and checks that it wrote nothing into its
 * prefix. initTestCase must run first, because every other slot reads the two prefixes it fills.
 * Subprocesses go through run(), which merges stdout and stderr so a failed check can print all of
 * it.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// The desktop id defined by the build names the desktop entry, the metainfo file and every icon,
// so the tests build those paths from it.
const QString kId = QStringLiteral(TAVRIN_DESKTOP_ID);

struct Run {
    // Stays -1 when the program did not finish in time or crashed, so a check for 0 fails in both
    // cases.
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and hands back its exit code and what it printed.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // Waits at most 120000 ms, i.e. two minutes. The output is read even after a timeout or crash,
    // so a failure message shows what was printed up to then.
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Every file under the folder, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // QDir::Hidden includes dot-files, so a hidden file written into the prefix also shows up in
    // the before/after listing of installedProgramComesUpAndEnds.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Sorted so that two listings compare equal whatever order the iterator walked them in.
    files.sort();
    return files;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as marker bytes instead of as empty, so a failed
    // comparison shows that the file was absent.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray& line : readFile(path).split('\n')) {
        // Each group header switches the state, so only lines after [Desktop Entry] and before the
        // next header are kept.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (const qsizetype eq = line.indexOf('='); inEntry && eq > 0)
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedLayout_data();
    void installedLayout();
    void portableCopyStaysOut();
    void portableLayout_data();
    void portableLayout();
    void helpPageIsTheBuiltOne_data();
    void helpPageIsTheBuiltOne();
    void iconsAreDrawnAtTheirSizes_data();
    void iconsAreDrawnAtTheirSizes();
    void desktopEntryIsValidAndNamesTheProgramAndIcon();
    void metainfoIsValidAndMatchesTheEntry();
    void changelogIsOfThisVersion();
    void exampleUnitsRunEveryQuarterHour();
    void installedProgramComesUpAndEnds();

private:
    // Prefix of the full install, filled by initTestCase.
    QTemporaryDir m_prefix;
    // Prefix of the install of the portable component alone.
    QTemporaryDir m_portable;
    // Resolves paths inside the full install only, never inside the portable one.
    QString path(const QString& relative) const { return m_prefix.filePath(relative); }
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // Installs an already built tree without building it. A failed install prints CMake's output
    // as the failure message.
    const Run install = run(QStringLiteral(TAVRIN_CMAKE),
                            {"--install", TAVRIN_BUILD_DIR, "--prefix", m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    QVERIFY(m_portable.isValid());
    // Only the component named portable goes here, which gives the flat layout that portableLayout
    // checks.
    const Run portable =
        run(QStringLiteral(TAVRIN_CMAKE), {"--install", TAVRIN_BUILD_DIR, "--prefix",
                                           m_portable.path(), "--component", "portable"});
    QVERIFY2(portable.exitCode == 0, qPrintable(portable.output));
}

void TestInstall::installedLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("program") << "bin/tavrin";
    QTest::newRow("fetch plugin") << "lib/tavrin/libtavrin-curl.so";
    QTest::newRow("desktop entry") << "share/applications/" + kId + ".desktop";
    QTest::newRow("AppStream metadata") << "share/metainfo/" + kId + ".metainfo.xml";
    QTest::newRow("alert sound") << "share/tavrin/SOUND.WAV";
    QTest::newRow("help page") << "share/tavrin/help.html";
    QTest::newRow("manual page") << "share/man/man1/tavrin.1.gz";
    QTest::newRow("copyright") << "share/doc/tavrin/copyright";
    QTest::newRow("changelog") << "share/doc/tavrin/changelog.gz";
    QTest::newRow("example service") << "share/doc/tavrin/examples/tavrin-run-all.service";
    QTest::newRow("example timer") << "share/doc/tavrin/examples/tavrin-run-all.timer";
    // One row per application icon size, e.g. size 48 gives
    // share/icons/hicolor/48x48/apps/<id>.png.
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
            << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId);
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + kId + ".svg";
    // Each tray variant comes in five sizes plus a scalable one, under status rather than apps.
    // For example, "tray" at 22 gives share/icons/hicolor/22x22/status/<id>-tray.png, with %2
    // taking the id and %3 the variant.
    for (const QString& variant : {QStringLiteral("tray"), QStringLiteral("tray-new")}) {
        for (int size : {16, 22, 24, 32, 48})
            QTest::newRow(qPrintable(QStringLiteral("%1 icon %2").arg(variant).arg(size)))
                << QStringLiteral("share/icons/hicolor/%1x%1/status/%2-%3.png")
                       .arg(size)
                       .arg(kId, variant);
        QTest::newRow(qPrintable(variant + " scalable icon"))
            << "share/icons/hicolor/scalable/status/" + kId + "-" + variant + ".svg";
    }
}

void TestInstall::installedLayout()
{
    QFETCH(QString, file);
    // Searches the listing rather than testing existence, so the relative spelling must match
    // exactly, and the missing path is printed on failure.
    QVERIFY2(filesUnder(m_prefix.path()).contains(file), qPrintable(file));
    if (file == u"bin/tavrin")
        QVERIFY(QFileInfo(path(file)).isExecutable());
    // Every scalable icon, whether application or tray, must be an XML document drawn on a 32 by
    // 32 viewBox.
    if (file.endsWith(u".svg")) {
        const QByteArray svg = readFile(path(file));
        QVERIFY(svg.startsWith("<?xml"));
        QVERIFY(svg.contains("<svg xmlns=\"http://www.w3.org/2000/svg\""));
        QVERIFY(svg.contains("viewBox=\"0 0 32 32\""));
    }
}

// The full install must keep none of the flat portable files at its top, and no sound beside the
// program in bin.
void TestInstall::portableCopyStaysOut()
{
    // Only `make run`'s portable copy keeps the program at the top with its sound beside it.
    QVERIFY(!QFileInfo::exists(path("tavrin")));
    QVERIFY(!QFileInfo::exists(path("SOUND.WAV")));
    QVERIFY(!QFileInfo::exists(path("libtavrin-curl.so")));
    QVERIFY(!QFileInfo::exists(path("bin/SOUND.WAV")));
    QVERIFY(!QFileInfo::exists(path("help.html")));
}

void TestInstall::portableLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("program") << "tavrin";
    QTest::newRow("fetch plugin") << "libtavrin-curl.so";
    QTest::newRow("alert sound") << "SOUND.WAV";
    QTest::newRow("help page") << "help.html";
}

void TestInstall::portableLayout()
{
    // `make run`'s copy: everything side by side at the top of its folder.
    QFETCH(QString, file);
    // Looks only in the portable prefix, at its top level.
    QVERIFY(filesUnder(m_portable.path()).contains(file));
}

void TestInstall::helpPageIsTheBuiltOne_data()
{
    QTest::addColumn<QString>("installed");
    QTest::newRow("installed") << "share/tavrin/help.html";
    QTest::newRow("portable") << "help.html";
}

void TestInstall::helpPageIsTheBuiltOne()
{
    QFETCH(QString, installed);
    // The row's path picks the prefix: paths under share/ come from the full install, and the rest
    // from the portable one.
    const QString root = installed.startsWith(u"share/") ? m_prefix.path() : m_portable.path();
    const QByteArray page = readFile(QDir(root).filePath(installed));
    // Byte-for-byte equal to the page the build produced. The title check also fails if neither
    // file could be read, since both would then read as the same marker.
    QCOMPARE(page, readFile(TAVRIN_HELP_PAGE));
    QVERIFY(page.contains("<title>Tavrin Help</title>"));
}

void TestInstall::iconsAreDrawnAtTheirSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestInstall::iconsAreDrawnAtTheirSizes()
{
    QFETCH(int, size);
    const auto icon = [this](int s) {
        return QImage(
            path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(s).arg(kId)));
    };
    const QImage image = icon(size);
    // The PNG's pixel size must match the folder it sits in; a missing file loads as a null image
    // of size 0x0 and fails here.
    QCOMPARE(image.size(), QSize(size, size));
    // Drawn afresh, not the 32-pixel picture blown up.
    if (size > 32) {
        // Above 32 pixels, the 32-pixel icon is scaled with nearest-neighbour sampling. An icon
        // made that way would match it pixel for pixel, so the real one must differ. Both images
        // are converted to ARGB32 so that the comparison is about pixels, not storage format.
        const QImage blownUp =
            icon(32).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(image.convertToFormat(QImage::Format_ARGB32) !=
                blownUp.convertToFormat(QImage::Format_ARGB32));
    }
}

void TestInstall::desktopEntryIsValidAndNamesTheProgramAndIcon()
{
    const QString file = path("share/applications/" + kId + ".desktop");
    const auto keys = desktopEntry(file);
    QCOMPARE(keys.value("Type"), "Application");
    QCOMPARE(keys.value("Name"), "Tavrin");
    QCOMPARE(keys.value("GenericName"), "Marketplace search watcher");
    QVERIFY(!keys.value("Comment").isEmpty());
    QVERIFY(!keys.value("Keywords").isEmpty());
    QCOMPARE(keys.value("Categories"), "Network;Utility;");
    // The command is the installed program, the icon the installed icons' name.
    QCOMPARE(keys.value("Exec"), QFileInfo(path("bin/tavrin")).fileName());
    QCOMPARE(keys.value("Icon"), kId);

    // The validator is optional. If it is absent, the test is skipped only after the key checks
    // above have run.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    const Run check = run(validator, {file});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // Hints may remain (two main categories); nothing worse.
    QVERIFY2(!check.output.contains(QRegularExpression("\\b(error|warning):")),
             qPrintable(check.output));
}

void TestInstall::metainfoIsValidAndMatchesTheEntry()
{
    const QString file = path("share/metainfo/" + kId + ".metainfo.xml");
    const QString xml = QString::fromUtf8(readFile(file));
    QVERIFY(xml.contains("<id>" + kId + "</id>"));
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>"));
    QVERIFY(xml.contains("<project_license>GPL-3.0-or-later</project_license>"));
    QVERIFY(xml.contains("<metadata_license>FSFAP</metadata_license>"));
    // The version macro is joined by string-literal concatenation, so the release entry must carry
    // exactly this build's version.
    QVERIFY(xml.contains("<release version=\"" TAVRIN_VERSION "\""));
    QVERIFY(xml.contains("<content_rating type=\"oars-1.1\""));
    // The screenshot must be an https address ending in main-window.png.
    QVERIFY(xml.contains(QRegularExpression("<image[^>]*>https://[^<]*main-window.png</image>")));

    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (package appstream)");
    // --no-net keeps the validation offline, so the result does not depend on reaching the
    // screenshot address.
    const Run check = run(validator, {"validate", "--no-net", file});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

void TestInstall::changelogIsOfThisVersion()
{
    const QString gzip = QStandardPaths::findExecutable("gzip");
    if (gzip.isEmpty())
        QSKIP("gzip is not installed");
    // gzip -dc prints the decompressed changelog. Its first line must begin with the package name
    // and this build's version in parentheses, as a Debian changelog entry does.
    const Run changelog = run(gzip, {"-dc", path("share/doc/tavrin/changelog.gz")});
    QCOMPARE(changelog.exitCode, 0);
    QVERIFY2(changelog.output.startsWith("tavrin (" TAVRIN_VERSION ") "),
             qPrintable(changelog.output.section('\n', 0, 0)));
}

void TestInstall::exampleUnitsRunEveryQuarterHour()
{
    const QString examples = path("share/doc/tavrin/examples/");
    const QByteArray service = readFile(examples + "tavrin-run-all.service");
    const QByteArray timer = readFile(examples + "tavrin-run-all.timer");
    // Matches whole lines after splitting on '\n', so a line with trailing spaces or a CRLF ending
    // does not count.
    const auto hasLine = [](const QByteArray& unit, const QByteArray& line) {
        return unit.split('\n').contains(line);
    };
    QVERIFY(hasLine(service, "ExecStart=tavrin --run-all"));
    // A run skipped while the window holds the list is no failure, nor one stopped politely.
    QVERIFY(hasLine(service, "SuccessExitStatus=75 SIGTERM"));
    // *:0/15 fires at minutes 0, 15, 30 and 45 of every hour.
    QVERIFY(hasLine(timer, "OnCalendar=*:0/15"));
    QVERIFY(hasLine(timer, "WantedBy=timers.target"));

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed (package systemd)");
    // systemd's own check, with the installed program in ExecStart (the bare name would be looked
    // up in the machine's folders) and the installed manual page for Documentation: not a word.
    QTemporaryDir units;
    QFile copy(units.filePath("tavrin-run-all.service"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // Turns "ExecStart=tavrin --run-all" into "ExecStart=<prefix>/bin/tavrin --run-all".
    copy.write(QByteArray(service).replace("ExecStart=tavrin ",
                                           "ExecStart=" + path("bin/tavrin").toUtf8() + ' '));
    copy.close();
    // The timer is copied unchanged, so that verify finds both units side by side in the same
    // folder.
    QVERIFY(QFile::copy(examples + "tavrin-run-all.timer", units.filePath("tavrin-run-all.timer")));
    // Set only for the verify run and unset right after it.
    qputenv("MANPATH", path("share/man").toLocal8Bit());
    const Run check = run(analyze, {"verify", units.filePath("tavrin-run-all.service"),
                                    units.filePath("tavrin-run-all.timer")});
    qunsetenv("MANPATH");
    // Any printed notice fails the test, even with exit code 0.
    QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
}

void TestInstall::installedProgramComesUpAndEnds()
{
    // A user of its own: home, settings, data and runtime folders, no session bus.
    QTemporaryDir user;
    // mkpath also creates data itself, the parent of the folder where the list is seeded.
    for (const char* folder : {"home", "config", "data/Tavrin", "cache", "runtime"})
        QVERIFY(QDir().mkpath(user.filePath(folder)));
    // Makes the runtime folder owner-only (0700).
    QVERIFY(QFile::setPermissions(user.filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // One search in CRLF lines, whose address is on the loopback interface.
    const QByteArray list =
        "Pocket watches\r\n12/12/26 9:41:07 PM\r\n38\r\nhttp://127.0.0.1:9/w \r\n";
    QFile seeded(user.filePath("data/Tavrin/search.txt"));
    QVERIFY(seeded.open(QIODevice::WriteOnly));
    seeded.write(list);
    seeded.close();
    // Snapshot of the prefix before the program runs, for the comparison at the end.
    const QStringList installed = filesUnder(m_prefix.path());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", user.filePath("home"));
    env.insert("XDG_CONFIG_HOME", user.filePath("config"));
    env.insert("XDG_DATA_HOME", user.filePath("data"));
    env.insert("XDG_CACHE_HOME", user.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", user.filePath("runtime"));
    // Points at a socket file that is never created, so any session-bus connection fails.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + user.filePath("no-bus"));
    // Qt's own painting log says when the window has been painted and put on the screen.
    env.insert("QT_LOGGING_RULES", "qt.widgets.painting=true");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(user.filePath("home"));
    program.start(path("bin/tavrin"), {});
    QVERIFY(program.waitForStarted());
    QByteArray log;
    const QDeadlineTimer deadline(60000);
    // Qt's painting log writes this line to stderr when it flushes a region of the widget named
    // frmMain.
    const QRegularExpression shown("Flushing QRegion\\([^\\n]*of frmMain");
    // Polls stderr in 100 ms steps until the line shows, the program exits, or 60 s pass. stdout
    // is never read here.
    while (!shown.match(QString::fromLocal8Bit(log)).hasMatch() &&
           program.state() == QProcess::Running && !deadline.hasExpired()) {
        program.waitForReadyRead(100);
        log += program.readAllStandardError();
    }
    // On failure, prints the last 2000 bytes of the log.
    QVERIFY2(shown.match(QString::fromLocal8Bit(log)).hasMatch(), log.right(2000).constData());
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    // Gives the program 30 s to end after the signal.
    QVERIFY(program.waitForFinished(30000));
    // Ended by the signal, or by a handler of its own that saves the list first; not a crash.
    if (program.exitStatus() == QProcess::CrashExit)
        QCOMPARE(program.exitCode(), int(SIGTERM));
    else
        QCOMPARE(program.exitCode(), 0);

    // It wrote nothing into its installation; the list it read is in the user's data folder,
    // whole whether or not it was saved again on the way out.
    QCOMPARE(filesUnder(m_prefix.path()), installed);
    // The seeded list must be byte-for-byte the same, CRLF line ends included.
    QCOMPARE(readFile(seeded.fileName()), list);
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
