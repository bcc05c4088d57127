#include "list/searchlistfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using searchlistfile::Encoding;
using searchlistfile::FileState;

Q_DECLARE_METATYPE(QList<SavedSearch>)
Q_DECLARE_METATYPE(SavedSearch)
Q_DECLARE_METATYPE(searchlistfile::Encoding)

namespace QTest {
template <> char* toString(const SavedSearch& r)
{
    return qstrdup(QStringLiteral("{%1|%2|%3|%4|icon %5}")
                       .arg(r.name, r.lastRun, r.result, r.address)
                       .arg(int(r.icon))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {
SavedSearch row(const QString& name, const QString& lastRun, const QString& result,
                const QString& address, RowIcon icon = RowIcon::Plain)
{
    return {name, lastRun, result, address, icon};
}
// search.txt in the folder, holding the bytes.
QString writeList(const QTemporaryDir& dir, const QByteArray& bytes)
{
    QFile f(dir.filePath("search.txt"));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Things that can stand where the list file should be, none of them a list.
enum class Oddity { Pipe, LinkToEndlessDevice, Folder, FileOverTheLimit };

bool makeOddity(Oddity oddity, const QString& path)
{
    switch (oddity) {
    case Oddity::Pipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Oddity::LinkToEndlessDevice:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Oddity::Folder:
        return QDir().mkdir(path);
    case Oddity::FileOverTheLimit: {
        // Sparse: it takes no room on the disk.
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(searchlistfile::kMaxFileSize + 1);
    }
    }
    return false;
}

// What stands at the path, without following a link or reading a byte.
QString kindOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("pipe");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    return QStringLiteral("file of %1 bytes").arg(st.st_size);
}

const QDateTime kNow(QDate(2026, 1, 2), QTime(3, 4, 5));

} // namespace

Q_DECLARE_METATYPE(Oddity)

class TestSearchListFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void parsesGroups_data();
    void parsesGroups();
    void iconOnLoad_data();
    void iconOnLoad();
    void handWrittenFileComesBackByteForByte();
    void badInputLoadsCompleteGroupsAndRoundTrips_data();
    void badInputLoadsCompleteGroupsAndRoundTrips();
    void missingFileIsNothing();
    void failedSaveReportsAndKeepsOldFile();
    void lineBreaksInFieldsBecomeBlanks_data();
    void lineBreaksInFieldsBecomeBlanks();
    void writesBackInTheEncodingItRead_data();
    void writesBackInTheEncodingItRead();
    void switchesToUtf8WhereWindows1252CannotKeepTheText_data();
    void switchesToUtf8WhereWindows1252CannotKeepTheText();
    void nothingThereIsNothingToKeep_data();
    void nothingThereIsNothingToKeep();
    void oddFileIsUnreadableAndSetAsideOnce_data();
    void oddFileIsUnreadableAndSetAsideOnce();
    void folderInThePlaceOfTheFileIsLeftAlone();
    void fileOfExactlyTheLimitIsRead();
    void setAsideThatFailsFailsTheSave();
};

void TestSearchListFile::parsesGroups_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<SavedSearch>>("rows");
    const QString a = QStringLiteral("http://x/search.dll?a=1&frpp=200 ");
    QTest::newRow("empty file") << QByteArray() << QList<SavedSearch>{};
    QTest::newRow("two groups in order, alert mark kept")
        << QByteArray("Coins\r\nNew\r\nNew\r\n" + a.toUtf8() + "\r\nStamps\r\n1/2/26\r\n0\r\nb\r\n")
        << QList<SavedSearch>{row("Coins", "New", "New", a), row("Stamps", "1/2/26", "0", "b")};
    QTest::newRow("empty fields are empty lines")
        << QByteArray("\r\n\r\n\r\n\r\n") << QList<SavedSearch>{row("", "", "", "")};
    QTest::newRow("CR alone ends a line")
        << QByteArray("a\rb\rc\rd\r") << QList<SavedSearch>{row("a", "b", "c", "d")};
    QTest::newRow("LF alone ends a line")
        << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\n")
        << QList<SavedSearch>{row("a", "b", "c", "d"), row("e", "f", "g", "h")};
    QTest::newRow("no line end after the last line")
        << QByteArray("a\r\nb\r\nc\r\nd") << QList<SavedSearch>{row("a", "b", "c", "d")};
    QTest::newRow("cut short inside a group keeps the group")
        << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n")
        << QList<SavedSearch>{row("a", "b", "c", "d"), row("e", "f", "", "")};
    QTest::newRow("byte order mark kept as a character")
        << QByteArray("\xef\xbb\xbf"
                      "a\r\nb\r\nc\r\nd\r\n")
        << QList<SavedSearch>{row(QChar(0xfeff) + QStringLiteral("a"), "b", "c", "d")};
    QTest::newRow("blanks kept") << QByteArray("  a \r\n b\r\nc \r\n  \r\n")
                                 << QList<SavedSearch>{row("  a ", " b", "c ", "  ")};
}

void TestSearchListFile::parsesGroups()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<SavedSearch>, rows);
    QCOMPARE(searchlistfile::parse(bytes), rows);
}

void TestSearchListFile::iconOnLoad_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("icon");
    QTest::newRow("17") << "17" << int(RowIcon::Matches);
    QTest::newRow("1,234 with comma grouping") << "1,234" << int(RowIcon::Matches);
    QTest::newRow("0.5 is above zero") << "0.5" << int(RowIcon::Matches);
    QTest::newRow("0") << "0" << int(RowIcon::Plain);
    QTest::newRow("Error") << "Error" << int(RowIcon::Plain);
    QTest::newRow("+++") << "+++" << int(RowIcon::Plain);
    QTest::newRow("New") << "New" << int(RowIcon::Plain);
    QTest::newRow("empty") << "" << int(RowIcon::Plain);
    QTest::newRow("negative") << "-3" << int(RowIcon::Plain);
}

void TestSearchListFile::iconOnLoad()
{
    QFETCH(QString, result);
    QFETCH(int, icon);
    const auto rows = searchlistfile::parse("n\r\nt\r\n" + result.toUtf8() + "\r\na\r\n");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().icon), icon);
}

void TestSearchListFile::handWrittenFileComesBackByteForByte()
{
    const QByteArray bytes = "Coins\r\n12/12/26 3:04:05 PM\r\n1,234\r\nhttp://a/b?x=1 \r\n"
                             "  Stamps \r\nNew\r\nNew\r\nhttp://a/c?\"q\"&y='2'\r\n";
    QTemporaryDir dir;
    const QString path = writeList(dir, bytes);
    const auto rows = searchlistfile::load(path);
    QVERIFY(rows);
    QCOMPARE(rows->size(), 2);
    QCOMPARE(searchlistfile::save(path, *rows), QString());
    QCOMPARE(readAll(path), bytes);
}

void TestSearchListFile::badInputLoadsCompleteGroupsAndRoundTrips_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    const QByteArray group = "n\r\nt\r\n5\r\nhttp://a/\r\n";
    QTest::newRow("0 bytes") << QByteArray() << 0;
    QTest::newRow("1 MB line") << group + QByteArray(1 << 20, 'x') + "\r\nt\r\nr\r\na\r\n" << 2;
    QTest::newRow("NUL bytes") << group + QByteArray("a\0b\r\n\0\r\n\r\n\0\r\n", 13) << 2;
    QTest::newRow("invalid in the encoding") << group + "\xff\xfe\x80\r\nt\r\nr\r\na\r\n" << 2;
    QTest::newRow("cut inside a group") << group + "n2\r\nt" << 2;
    QTest::newRow("lone CRs and LFs mixed") << QByteArray("a\rb\nc\r\nd\n") << 1;
    // Found by fuzzing: the first mark was dropped on load, the second then on the next load.
    QTest::newRow("two byte order marks")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\xdb*Lmse?ta\r1,6\r\xed\xd4\xd4\xd4") << 1;
}

void TestSearchListFile::badInputLoadsCompleteGroupsAndRoundTrips()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = writeList(dir, bytes);
    const auto loaded = searchlistfile::load(path);
    QVERIFY(loaded);
    QCOMPARE(loaded->size(), rows);
    QCOMPARE(searchlistfile::save(path, *loaded), QString());
    QCOMPARE(searchlistfile::load(path), loaded);
}

void TestSearchListFile::missingFileIsNothing()
{
    QTemporaryDir dir;
    QVERIFY(!searchlistfile::load(dir.filePath("search.txt")));
}

void TestSearchListFile::failedSaveReportsAndKeepsOldFile()
{
    // A folder that can't take the new file: the save fails with a reason and writes nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/search.txt");
    QVERIFY(!searchlistfile::save(path, {row("a", "b", "c", "d")}).isEmpty());
    QVERIFY(!QFile::exists(path));

    // A search.txt that can't be replaced (here a folder of that name) stays as it was.
    QVERIFY(QDir(dir.path()).mkdir("search.txt"));
    QVERIFY(!searchlistfile::save(dir.filePath("search.txt"), {}).isEmpty());
    QVERIFY(QFileInfo(dir.filePath("search.txt")).isDir());
}

void TestSearchListFile::lineBreaksInFieldsBecomeBlanks_data()
{
    QTest::addColumn<SavedSearch>("row");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF in the name")
        << row("a\nb", "t", "r", "u") << Encoding::Utf8 << QByteArray("a b\r\nt\r\nr\r\nu\r\n");
    QTest::newRow("CR in the result")
        << row("n", "t", "1\r2", "u") << Encoding::Utf8 << QByteArray("n\r\nt\r\n1 2\r\nu\r\n");
    QTest::newRow("CR LF at the end of the address gives two blanks")
        << row("n", "t", "r", "u\r\n") << Encoding::Utf8 << QByteArray("n\r\nt\r\nr\r\nu  \r\n");
    QTest::newRow("nothing but line breaks") << row("n", "\n\r\r\n", "r", "u") << Encoding::Utf8
                                             << QByteArray("n\r\n    \r\nr\r\nu\r\n");
    QTest::newRow("in Windows-1252 too")
        << row(QStringLiteral("Caf\u00e9\r\n\u20ac"), "t", "r", "u") << Encoding::Windows1252
        << QByteArray("Caf\xe9  \x80\r\nt\r\nr\r\nu\r\n");
}

void TestSearchListFile::lineBreaksInFieldsBecomeBlanks()
{
    QFETCH(SavedSearch, row);
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, bytes);
    Encoding written = encoding;
    QCOMPARE(searchlistfile::serialize({row}, written), bytes);
    QCOMPARE(written, encoding);
    QCOMPARE(searchlistfile::parse(bytes).size(), 1);
}

void TestSearchListFile::writesBackInTheEncodingItRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("name");
    const QByteArray rest = "\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://a/?q=caf\xe9 \r\n";
    const QByteArray utf8Rest = "\r\nNew\r\nNew\r\nhttp://a/?q=caf\xc3\xa9\r\n";
    QTest::newRow("ASCII") << QByteArray("Coins" + utf8Rest.left(13) + "a\r\n") << Encoding::Utf8
                           << QStringLiteral("Coins");
    QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9" + utf8Rest) << Encoding::Utf8
                           << QStringLiteral("Caf\u00e9");
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xef\xbb\xbf"
                      "Caf\xc3\xa9" +
                      utf8Rest)
        << Encoding::Utf8 << QStringLiteral("\ufeffCaf\u00e9");
    QTest::newRow("Windows-1252 accent")
        << QByteArray("Caf\xe9" + rest) << Encoding::Windows1252 << QStringLiteral("Caf\u00e9");
    QTest::newRow("Windows-1252 euro sign and curly quotes")
        << QByteArray("\x80 5 \x93new\x94 \x85" + rest) << Encoding::Windows1252
        << QStringLiteral("\u20ac 5 \u201cnew\u201d \u2026");
    QTest::newRow("Windows-1252 undefined bytes")
        << QByteArray("\x81\x8d\x8f\x90\x9d" + rest) << Encoding::Windows1252
        << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("UTF-8 cut short at the very end")
        << QByteArray("Caf\xc3\xa9\r\nNew\r\nNew\r\nhttp://a/\xc3\r\n") << Encoding::Windows1252
        << QStringLiteral("Caf\u00c3\u00a9");
    QTest::newRow("surrogate written as UTF-8 is not UTF-8")
        << QByteArray("\xed\xa0\x80" + utf8Rest) << Encoding::Windows1252
        << QStringLiteral("\u00ed\u00a0\u20ac");
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            everyByte += char(b);
    }
    QTest::newRow("every byte but the line ends")
        << QByteArray("n\r\nt\r\nr\r\n" + everyByte + "\r\n") << Encoding::Windows1252
        << QStringLiteral("n");
}

void TestSearchListFile::writesBackInTheEncodingItRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Encoding, encoding);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = writeList(dir, bytes);
    FileState state;
    const auto rows = searchlistfile::load(path, state);
    QVERIFY(rows);
    QCOMPARE(state.encoding, encoding);
    QCOMPARE(rows->first().name, name);
    QVERIFY(!rows->first().name.contains(QChar::ReplacementCharacter));
    QCOMPARE(searchlistfile::save(path, *rows, state), QString());
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(state.encoding, encoding);
}

void TestSearchListFile::switchesToUtf8WhereWindows1252CannotKeepTheText_data()
{
    QTest::addColumn<QList<SavedSearch>>("rows");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Encoding>("encoding");
    const SavedSearch cafe = row(QStringLiteral("Caf\u00e9 \u201cx\u201d"), "New", "New", "a");
    QTest::newRow("every character fits")
        << QList<SavedSearch>{cafe} << QByteArray("Caf\xe9 \x93x\x94\r\nNew\r\nNew\r\na\r\n")
        << Encoding::Windows1252;
    QTest::newRow("a name with \u0142")
        << QList<SavedSearch>{cafe, row(QStringLiteral("\u0141\u00f3d\u017a"), "New", "New", "b")}
        << QByteArray("Caf\xc3\xa9 \xe2\x80\x9cx\xe2\x80\x9d\r\nNew\r\nNew\r\na\r\n"
                      "\xc5\x81\xc3\xb3"
                      "d\xc5\xba\r\nNew\r\nNew\r\nb\r\n")
        << Encoding::Utf8;
    QTest::newRow("a name in Chinese characters")
        << QList<SavedSearch>{row(QStringLiteral("\u6f22\u5b57"), "New", "New", "b")}
        << QByteArray("\xe6\xbc\xa2\xe5\xad\x97\r\nNew\r\nNew\r\nb\r\n") << Encoding::Utf8;
    // In Windows-1252 these would be C3 A9, which reads as UTF-8 for the one character \u00e9.
    QTest::newRow("text whose bytes would read as UTF-8")
        << QList<SavedSearch>{row(QStringLiteral("\u00c3\u00a9"), "New", "New", "b")}
        << QByteArray("\xc3\x83\xc2\xa9\r\nNew\r\nNew\r\nb\r\n") << Encoding::Utf8;
    QTest::newRow("plain ASCII stays as it was")
        << QList<SavedSearch>{row("n", "New", "New", "b")} << QByteArray("n\r\nNew\r\nNew\r\nb\r\n")
        << Encoding::Windows1252;
}

void TestSearchListFile::switchesToUtf8WhereWindows1252CannotKeepTheText()
{
    QFETCH(QList<SavedSearch>, rows);
    QFETCH(QByteArray, bytes);
    QFETCH(Encoding, encoding);
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    FileState state{Encoding::Windows1252, false};
    QCOMPARE(searchlistfile::save(path, rows, state), QString());
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(state.encoding, encoding);
    // No character is lost.
    QCOMPARE(searchlistfile::load(path), rows);
}

void TestSearchListFile::nothingThereIsNothingToKeep_data()
{
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("no file") << false;
    QTest::newRow("a link to a missing file") << true;
}

void TestSearchListFile::nothingThereIsNothingToKeep()
{
    QFETCH(bool, danglingLink);
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    if (danglingLink)
        QVERIFY(QFile::link(dir.filePath("gone.txt"), path));
    FileState state{Encoding::Windows1252, true};
    QVERIFY(!searchlistfile::load(path, state));
    QVERIFY(!state.setAsideFirst);
    QCOMPARE(state.encoding, Encoding::Utf8);
}

void TestSearchListFile::oddFileIsUnreadableAndSetAsideOnce_data()
{
    QTest::addColumn<Oddity>("oddity");
    QTest::newRow("named pipe") << Oddity::Pipe;
    QTest::newRow("link to /dev/zero") << Oddity::LinkToEndlessDevice;
    QTest::newRow("file one byte over 64 MiB") << Oddity::FileOverTheLimit;
}

void TestSearchListFile::oddFileIsUnreadableAndSetAsideOnce()
{
    QFETCH(Oddity, oddity);
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    QVERIFY(makeOddity(oddity, path));
    const QString kind = kindOf(path);

    FileState state;
    QVERIFY(!searchlistfile::load(path, state));
    QVERIFY(state.setAsideFirst);

    QCOMPARE(searchlistfile::save(path, {row("a", "b", "c", "d")}, state, kNow), QString());
    QCOMPARE(kindOf(path + ".unreadable-20260102-030405"), kind);
    QCOMPARE(readAll(path), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
    // Once only: the next save replaces the new list.
    QCOMPARE(searchlistfile::save(path, {}, state, kNow.addSecs(1)), QString());
    QCOMPARE(readAll(path), QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"search.txt", "search.txt.unreadable-20260102-030405"}));
}

void TestSearchListFile::folderInThePlaceOfTheFileIsLeftAlone()
{
    // A save can't replace a folder, so there is nothing to set aside: the list starts empty and
    // the save fails.
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    QVERIFY(makeOddity(Oddity::Folder, path));
    FileState state;
    QVERIFY(!searchlistfile::load(path, state));
    QVERIFY(!state.setAsideFirst);
    QVERIFY(!searchlistfile::save(path, {row("a", "b", "c", "d")}, state, kNow).isEmpty());
    QCOMPARE(kindOf(path), QStringLiteral("folder"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"search.txt"});
}

void TestSearchListFile::fileOfExactlyTheLimitIsRead()
{
    // Sparse: one group, then NULs up to the limit, which make one long name.
    QTemporaryDir dir;
    const QByteArray group = "n\r\nt\r\n5\r\na\r\n";
    const QString path = writeList(dir, group);
    QVERIFY(QFile::resize(path, searchlistfile::kMaxFileSize));
    FileState state;
    const auto rows = searchlistfile::load(path, state);
    QVERIFY(rows);
    QVERIFY(!state.setAsideFirst);
    QCOMPARE(rows->size(), 2);
    QCOMPARE(rows->at(1).name.size(), searchlistfile::kMaxFileSize - group.size());
}

void TestSearchListFile::setAsideThatFailsFailsTheSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    QVERIFY(makeOddity(Oddity::Pipe, path));
    FileState state;
    QVERIFY(!searchlistfile::load(path, state));
    // Something already has the name it would be set aside as, and is never overwritten.
    const QString taken = path + ".unreadable-20260102-030405";
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("keep") == 4);
    }
    const QString reason = searchlistfile::save(path, {row("a", "b", "c", "d")}, state, kNow);
    QVERIFY2(reason.contains("search.txt.unreadable-20260102-030405"), qPrintable(reason));
    QCOMPARE(kindOf(path), QStringLiteral("pipe"));
    QCOMPARE(readAll(taken), QByteArray("keep"));
    QVERIFY(state.setAsideFirst);

    // The next save tries again.
    QCOMPARE(searchlistfile::save(path, {row("a", "b", "c", "d")}, state, kNow.addSecs(1)),
             QString());
    QCOMPARE(kindOf(path + ".unreadable-20260102-030406"), QStringLiteral("pipe"));
    QCOMPARE(readAll(path), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
}

QTEST_GUILESS_MAIN(TestSearchListFile)
#include "tst_searchlistfile.moc"
