/*
 * Tests the saved-search list file: four-line groups of name, last run, result and address are
 * turned into SavedSearch rows by parse and back into bytes by serialize, while load and save do
 * the file work around them. A FileState filled by load and handed to save carries what the save
 * needs from the last read, such as the main encoding and whether an unreadable thing at the path
 * must be set aside before the first write. SaveOptions give save its time, a state folder and a
 * hook that runs during an in-place write. Helpers here stage pipes, links, folders, oversized
 * files, locked folders and other programs' edits, and the checks look at the bytes written and at
 * every entry left in the folders.
 */
#include "list/searchlistfile.h"
#include "tests/support/filefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using searchlistfile::Encoding;
using searchlistfile::FileState;
using searchlistfile::SaveOptions;

Q_DECLARE_METATYPE(QList<SavedSearch>)
Q_DECLARE_METATYPE(SavedSearch)
Q_DECLARE_METATYPE(searchlistfile::Encoding)

namespace QTest {
// Lets QCOMPARE print a SavedSearch on failure; QTest frees the string with delete[], which
// matches the allocation qstrdup makes.
template <> char* toString(const SavedSearch& r)
{
    // The four text fields fill %1 to %4 in one pass, then the icon goes into %5 as its integer
    // value.
    return qstrdup(QStringLiteral("{%1|%2|%3|%4|icon %5}")
                       .arg(r.name, r.lastRun, r.result, r.address)
                       .arg(int(r.icon))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {
// The icon defaults to Plain, which is what parse gives when the result is not a number above
// zero, so built rows match parsed ones only while their results stay that way.
SavedSearch row(const QString& name, const QString& lastRun, const QString& result,
                const QString& address, RowIcon icon = RowIcon::Plain)
{
    return {name, lastRun, result, address, icon};
}
// search.txt in the folder, holding the bytes.
QString writeList(const QTemporaryDir& dir, const QByteArray& bytes)
{
    // Always search.txt in the folder, replacing any from before; a failed open writes nothing and
    // still returns the path, so the load that follows fails the test.
    QFile f(dir.filePath("search.txt"));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An empty array stands both for a missing file and for an empty one; tests that must tell
    // these apart also check entries or kindOf.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Things that can stand where the list file should be, none of them a list.
enum class Oddity { Pipe, LinkToEndlessDevice, Folder, FileOverTheLimit };

bool makeOddity(Oddity oddity, const QString& path)
{
    switch (oddity) {
    case Oddity::Pipe:
        // A read-only open of a pipe with no writer waits for one, so this entry makes load turn
        // down something it must not read.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Oddity::LinkToEndlessDevice:
        // /dev/zero has no end, so reading it whole would never finish; the link itself is what
        // gets set aside.
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Oddity::Folder:
        // Unlike the other oddities, a folder is not set aside.
        return QDir().mkdir(path);
    case Oddity::FileOverTheLimit: {
        // Sparse: it takes no room on the disk.
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(searchlistfile::kMaxFileSize + 1);
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

// What stands at the path, without following a link or reading a byte.
QString kindOf(const QString& path)
{
    struct stat st;
    // lstat, not stat, so a link is described as a link with its target rather than as the device,
    // and comparing kinds before and after a save shows that the entry was moved whole.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("pipe");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    // The size comes from lstat, so a sparse file over the limit is described without being read.
    return QStringLiteral("file of %1 bytes").arg(st.st_size);
}

// Passed to save as its time; the stamp ending each set-aside or copied name that the tests expect
// is built from it, and kNow.addSecs(1) gives the next second's name.
const QDateTime kNow(QDate(2026, 1, 2), QTime(3, 4, 5));

// Two groups in plain ASCII with CRLF line ends; the second address ends in a blank, which has to
// survive every round trip.
const QByteArray kOld = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://a/?q=coin\r\n"
                        "Stamps\r\nNew\r\nNew\r\nhttp://b/?q=stamp \r\n";
// What another program writes over it.
const QByteArray kTheirs = "Theirs\r\nNew\r\nNew\r\nhttp://c/\r\n";

// search.txt holding kOld in the folder, made, and read as a window reads it.
bool readOldListIn(const QString& folder, FileState& fileState)
{
    // The && chain stops at the first failure, so load never runs on a folder or file that was not
    // made; the load fills fileState, which the later save needs to tell whether the file changed
    // since.
    return QDir().mkpath(folder) && filefaults::writeFile(folder + "/search.txt", kOld) &&
           searchlistfile::load(folder + "/search.txt", fileState);
}

// Everything in the folder, by name.
QStringList entries(const QString& folder)
{
    // Hidden and system entries count, so a leftover temporary file or a pipe shows up; sorting by
    // name makes the lists comparable.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The name the list's file of that kind takes in the state folder at kNow.
QString stateFolderName(const QString& path, const QString& kind)
{
    // For /t/locked/search.txt and kind changed this gives %t%locked%search.txt.changed followed
    // by the kNow stamp; a relative path gives the same name because it is made absolute first.
    return QFileInfo(path).absoluteFilePath().replace(u'/', u'%') + u'.' + kind +
           QStringLiteral("-20260102-030405");
}

QList<SavedSearch> someRows(int count)
{
    // Distinct names and addresses, with New in both middle fields; someRows(0) is an empty list.
    QList<SavedSearch> rows;
    for (int i = 0; i < count; ++i)
        rows.append(row(QStringLiteral("Search %1").arg(i), "New", "New",
                        QStringLiteral("http://a/?q=%1").arg(i)));
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Oddity)

// What another program does to the list while this one has it open.
enum class OtherWriter {
    EditsIt,
    // Same length, and the times are put back afterwards, so only comparing the bytes can show the
    // change.
    WritesOtherBytesOfTheSameSizeAndTime,
    // Only the file's times change; the bytes stay as they were read.
    TouchesIt,
    // A new file holding the bytes that were read takes the list's name.
    WritesTheSameBytesAnew,
    // Nothing was there when the list was loaded, then a list appears.
    MakesOneWhereNoneWas,
    DeletesIt
};
Q_DECLARE_METATYPE(OtherWriter)

class TestSearchListFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Saves that don't name a state folder keep their copies here, never in the user's.
        QVERIFY(m_state.isValid());
        // m_state lives as long as the test object, so a save that names no state folder finds the
        // one set here, which exists for every test and is removed at the end.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }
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
    void newLinesGoInUtf8WhereWindows1252CannotKeepThem_data();
    void newLinesGoInUtf8WhereWindows1252CannotKeepThem();
    void eachLineKeepsItsBytes_data();
    void eachLineKeepsItsBytes();
    void changedLineTakesTheMainEncoding_data();
    void changedLineTakesTheMainEncoding();
    void listOverTheLimitIsNotWritten_data();
    void listOverTheLimitIsNotWritten();
    void inPlaceSaveKeepsACopyOfTheOldListUntilDone_data();
    void inPlaceSaveKeepsACopyOfTheOldListUntilDone();
    void inPlaceSaveDoesNotStartWithoutItsCopy();
    void otherWritersVersionIsKeptAside_data();
    void otherWritersVersionIsKeptAside();
    void changedTwiceInOneSecondKeepsBoth();
    void changedListInALockedFolder_data();
    void changedListInALockedFolder();
    void nothingThereIsNothingToKeep_data();
    void nothingThereIsNothingToKeep();
    void oddFileIsUnreadableAndSetAsideOnce_data();
    void oddFileIsUnreadableAndSetAsideOnce();
    void folderInThePlaceOfTheFileIsLeftAlone();
    void fileOfExactlyTheLimitIsRead();
    void setAsideThatFailsFailsTheSave();

private:
    QTemporaryDir m_state;
};

void TestSearchListFile::parsesGroups_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<SavedSearch>>("rows");
    // The blank after the address belongs to the line and stays in the field.
    const QString a = QStringLiteral("http://x/search.dll?a=1&frpp=200 ");
    QTest::newRow("empty file") << QByteArray() << QList<SavedSearch>{};
    QTest::newRow("two groups in order, alert mark kept")
        << QByteArray("Coins\r\nNew\r\nNew\r\n" + a.toUtf8() + "\r\nStamps\r\n1/2/26\r\n0\r\nb\r\n")
        << QList<SavedSearch>{row("Coins", "New", "New", a), row("Stamps", "1/2/26", "0", "b")};
    // Four empty lines make one group of four empty fields.
    QTest::newRow("empty fields are empty lines")
        << QByteArray("\r\n\r\n\r\n\r\n") << QList<SavedSearch>{row("", "", "", "")};
    // Lone CRs here and lone LFs in the next row each end a line.
    QTest::newRow("CR alone ends a line")
        << QByteArray("a\rb\rc\rd\r") << QList<SavedSearch>{row("a", "b", "c", "d")};
    QTest::newRow("LF alone ends a line")
        << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\n")
        << QList<SavedSearch>{row("a", "b", "c", "d"), row("e", "f", "g", "h")};
    // The missing line end after d does not lose the last field.
    QTest::newRow("no line end after the last line")
        << QByteArray("a\r\nb\r\nc\r\nd") << QList<SavedSearch>{row("a", "b", "c", "d")};
    // Six lines: the second group has only a name and a last run, and its result and address come
    // out empty.
    QTest::newRow("cut short inside a group keeps the group")
        << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n")
        << QList<SavedSearch>{row("a", "b", "c", "d"), row("e", "f", "", "")};
    // The byte order mark is not stripped: it becomes U+FEFF at the front of the first name, so a
    // save can write it back.
    QTest::newRow("byte order mark kept as a character")
        << QByteArray("\xef\xbb\xbf"
                      "a\r\nb\r\nc\r\nd\r\n")
        << QList<SavedSearch>{row(QChar(0xfeff) + QStringLiteral("a"), "b", "c", "d")};
    // Blanks at either end of a field are kept as read.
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
    // Matches only for a number above zero; comma grouping and a fraction still count, while 0, a
    // negative number and any text stay Plain.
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
    // One group, with the result as its third line.
    const auto rows = searchlistfile::parse("n\r\nt\r\n" + result.toUtf8() + "\r\na\r\n");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().icon), icon);
}

void TestSearchListFile::handWrittenFileComesBackByteForByte()
{
    // Blanks around a name and after an address, quotes and apostrophes in an address, and comma
    // grouping all have to survive a load and a save.
    const QByteArray bytes = "Coins\r\n12/12/26 3:04:05 PM\r\n1,234\r\nhttp://a/b?x=1 \r\n"
                             "  Stamps \r\nNew\r\nNew\r\nhttp://a/c?\"q\"&y='2'\r\n";
    QTemporaryDir dir;
    const QString path = writeList(dir, bytes);
    const auto rows = searchlistfile::load(path);
    QVERIFY(rows);
    QCOMPARE(rows->size(), 2);
    // No FileState is passed; every byte is ASCII, so the bytes written match in either encoding.
    QCOMPARE(searchlistfile::save(path, *rows), QString());
    QCOMPARE(readAll(path), bytes);
}

void TestSearchListFile::badInputLoadsCompleteGroupsAndRoundTrips_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    // A complete group first, so each case's bad part starts the second group.
    const QByteArray group = "n\r\nt\r\n5\r\nhttp://a/\r\n";
    QTest::newRow("0 bytes") << QByteArray() << 0;
    // A 1 MiB line of x is the second group's name and the next three lines complete it, so 2
    // rows.
    QTest::newRow("1 MB line") << group + QByteArray(1 << 20, 'x') + "\r\nt\r\nr\r\na\r\n" << 2;
    // The 13 bytes hold four lines, three of them with NULs, and make the second group: a NUL is a
    // character, not a line end.
    QTest::newRow("NUL bytes") << group + QByteArray("a\0b\r\n\0\r\n\r\n\0\r\n", 13) << 2;
    QTest::newRow("invalid in the encoding") << group + "\xff\xfe\x80\r\nt\r\nr\r\na\r\n" << 2;
    // The second group is cut short after its last run and still loads as a row.
    QTest::newRow("cut inside a group") << group + "n2\r\nt" << 2;
    // CR, LF and CRLF each end one line, and CRLF is not two: four lines, one row.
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
    // The second load has to equal the first: what save writes from any loaded rows reads back as
    // the same rows.
    QCOMPARE(searchlistfile::load(path), loaded);
}

void TestSearchListFile::missingFileIsNothing()
{
    QTemporaryDir dir;
    // A missing file gives no list at all, where a file of 0 bytes gives an empty one.
    QVERIFY(!searchlistfile::load(dir.filePath("search.txt")));
}

void TestSearchListFile::failedSaveReportsAndKeepsOldFile()
{
    // A folder that can't take the new file: the save fails with a reason and writes nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/search.txt");
    // The missing subfolder is not created: save returns a reason and no file appears.
    QVERIFY(!searchlistfile::save(path, {row("a", "b", "c", "d")}).isEmpty());
    QVERIFY(!QFile::exists(path));

    // A search.txt that can't be replaced (here a folder of that name) stays as it was.
    QVERIFY(QDir(dir.path()).mkdir("search.txt"));
    // A folder named search.txt is not replaced even by an empty list; it is still a folder
    // afterwards.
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
    // Each CR and each LF inside a field becomes one blank, so CR LF becomes two and the field
    // stays on one line; the bytes then parse as a single group.
    QCOMPARE(searchlistfile::serialize({row}, encoding), bytes);
    QCOMPARE(searchlistfile::parse(bytes).size(), 1);
}

void TestSearchListFile::writesBackInTheEncodingItRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("name");
    const QByteArray rest = "\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://a/?q=caf\xe9 \r\n";
    const QByteArray utf8Rest = "\r\nNew\r\nNew\r\nhttp://a/?q=caf\xc3\xa9\r\n";
    // left(13) takes the leading line end, both New lines with their line ends and the h of the
    // address, so the address line reads ha and every byte is ASCII, which loads as UTF-8.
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
    // Only the line cut short is Windows-1252; one line of each is a tie, which is UTF-8.
    QTest::newRow("UTF-8 cut short at the end of a line")
        << QByteArray("Caf\xc3\xa9\r\nNew\r\nNew\r\nhttp://a/\xc3\r\n") << Encoding::Utf8
        << QStringLiteral("Caf\u00e9");
    QTest::newRow("surrogate written as UTF-8 is not UTF-8")
        << QByteArray("\xed\xa0\x80" + rest) << Encoding::Windows1252
        << QStringLiteral("\u00ed\u00a0\u20ac");
    // Every byte value except CR and LF, 254 in all, goes into one address line that cannot be
    // UTF-8; the three ASCII lines before it do not outweigh it, so lines of plain ASCII count for
    // neither encoding.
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
    // load sets state.encoding from the lines it read; save with the same state writes them back
    // unchanged and leaves the encoding as it was.
    const auto rows = searchlistfile::load(path, state);
    QVERIFY(rows);
    QCOMPARE(state.encoding, encoding);
    QCOMPARE(rows->first().name, name);
    // No byte was lost to a replacement character, not even the bytes Windows-1252 leaves
    // undefined.
    QVERIFY(!rows->first().name.contains(QChar::ReplacementCharacter));
    QCOMPARE(searchlistfile::save(path, *rows, state), QString());
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(state.encoding, encoding);
}

void TestSearchListFile::newLinesGoInUtf8WhereWindows1252CannotKeepThem_data()
{
    QTest::addColumn<QList<SavedSearch>>("rows");
    QTest::addColumn<QByteArray>("bytes");
    const SavedSearch cafe = row(QStringLiteral("Caf\u00e9 \u201cx\u201d"), "New", "New", "a");
    QTest::newRow("every character fits")
        << QList<SavedSearch>{cafe} << QByteArray("Caf\xe9 \x93x\x94\r\nNew\r\nNew\r\na\r\n");
    // Line by line: the other lines stay in Windows-1252.
    QTest::newRow("a name with \u0142")
        << QList<SavedSearch>{cafe, row(QStringLiteral("\u0141\u00f3d\u017a"), "New", "New", "b")}
        << QByteArray("Caf\xe9 \x93x\x94\r\nNew\r\nNew\r\na\r\n"
                      "\xc5\x81\xc3\xb3"
                      "d\xc5\xba\r\nNew\r\nNew\r\nb\r\n");
    QTest::newRow("a name in Chinese characters")
        << QList<SavedSearch>{row(QStringLiteral("\u6f22\u5b57"), "New", "New", "b")}
        << QByteArray("\xe6\xbc\xa2\xe5\xad\x97\r\nNew\r\nNew\r\nb\r\n");
    // In Windows-1252 these would be C3 A9, which reads as UTF-8 for the one character \u00e9.
    QTest::newRow("text whose bytes would read as UTF-8")
        << QList<SavedSearch>{row(QStringLiteral("\u00c3\u00a9"), "New", "New", "b")}
        << QByteArray("\xc3\x83\xc2\xa9\r\nNew\r\nNew\r\nb\r\n");
    QTest::newRow("plain ASCII stays as it was") << QList<SavedSearch>{row("n", "New", "New", "b")}
                                                 << QByteArray("n\r\nNew\r\nNew\r\nb\r\n");
}

void TestSearchListFile::newLinesGoInUtf8WhereWindows1252CannotKeepThem()
{
    QFETCH(QList<SavedSearch>, rows);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("search.txt");
    // State as if a Windows-1252 list had been read, with nothing to set aside; no file exists at
    // path, so save just writes.
    FileState state{Encoding::Windows1252, false};
    // Each line goes in Windows-1252 where all its characters fit and in UTF-8 otherwise, as the
    // expected bytes show row by row.
    QCOMPARE(searchlistfile::save(path, rows, state), QString());
    QCOMPARE(readAll(path), bytes);
    // The list's main encoding is what the file was read in, whatever a line needed.
    QCOMPARE(state.encoding, Encoding::Windows1252);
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
    // Stale values from an earlier read: load has to reset both.
    FileState state{Encoding::Windows1252, true};
    // A link whose target is gone counts as no file, so nothing is marked to be set aside and the
    // encoding goes back to UTF-8.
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
    // Taken before load, so the entry that gets set aside can be compared with what stood here.
    const QString kind = kindOf(path);

    FileState state;
    // No list, and the entry is marked to be set aside by the first save.
    QVERIFY(!searchlistfile::load(path, state));
    QVERIFY(state.setAsideFirst);

    // The first save moves the entry to the .unreadable name stamped with kNow, unchanged in kind,
    // then writes the list in its place.
    QCOMPARE(searchlistfile::save(path, {row("a", "b", "c", "d")}, state, {kNow}), QString());
    QCOMPARE(kindOf(path + ".unreadable-20260102-030405"), kind);
    QCOMPARE(readAll(path), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
    // Once only: the next save replaces the new list.
    QCOMPARE(searchlistfile::save(path, {}, state, {kNow.addSecs(1)}), QString());
    QCOMPARE(readAll(path), QByteArray());
    // Two entries only: the second save made no further .unreadable entry.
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
    // The save gives a reason; the folder stays as it was and nothing else appears beside it.
    QVERIFY(!searchlistfile::save(path, {row("a", "b", "c", "d")}, state, {kNow}).isEmpty());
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
    // Resizing pads with NUL bytes after the final CRLF; with no line end after them they form one
    // more line, the second group's name.
    QVERIFY(QFile::resize(path, searchlistfile::kMaxFileSize));
    FileState state;
    const auto rows = searchlistfile::load(path, state);
    QVERIFY(rows);
    // A file of exactly the limit is read and not marked to be set aside, where one byte more is,
    // as oddFileIsUnreadableAndSetAsideOnce shows.
    QVERIFY(!state.setAsideFirst);
    QCOMPARE(rows->size(), 2);
    // Each NUL becomes one character, so the name is the limit less the 12 bytes of the first
    // group.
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
        // A regular file of 4 bytes at the name the pipe would be moved to.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("keep") == 4);
    }
    const QString reason = searchlistfile::save(path, {row("a", "b", "c", "d")}, state, {kNow});
    // The reason names the taken entry; the pipe stays where it was and the taken file keeps its
    // bytes.
    QVERIFY2(reason.contains("search.txt.unreadable-20260102-030405"), qPrintable(reason));
    QCOMPARE(kindOf(path), QStringLiteral("pipe"));
    QCOMPARE(readAll(taken), QByteArray("keep"));
    // The set-aside is still pending after the failed save.
    QVERIFY(state.setAsideFirst);

    // The next save tries again.
    QCOMPARE(searchlistfile::save(path, {row("a", "b", "c", "d")}, state, {kNow.addSecs(1)}),
             QString());
    QCOMPARE(kindOf(path + ".unreadable-20260102-030406"), QStringLiteral("pipe"));
    QCOMPARE(readAll(path), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
}

void TestSearchListFile::eachLineKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("added");
    const QByteArray addedUtf8 = "Br\xc3\xbbl\xc3\xa9"
                                 "e \xe2\x80\x98x\xe2\x80\x99\r\nNew\r\nNew\r\n"
                                 "http://d/?q=br\xc3\xbbl\xc3\xa9"
                                 "e \r\n";
    const QByteArray addedWindows1252 = "Br\xfbl\xe9"
                                        "e \x91x\x92\r\nNew\r\nNew\r\nhttp://d/?q=br\xfbl\xe9"
                                        "e \r\n";
    // UTF-8 but for one name typed in a Windows-1252 editor.
    QTest::newRow("one stray Windows-1252 byte in a UTF-8 list")
        << QByteArray("Caf\xc3\xa9\r\n1/2/26\r\n3\r\nhttp://a/?q=caf\xc3\xa9\r\n"
                      "Cr\xe8me\r\nNew\r\nNew\r\nhttp://b/?q=cr\xc3\xa8me\r\n"
                      "Stra\xc3\x9f"
                      "e\r\nNew\r\nNew\r\nhttp://c/\r\n")
        << QStringList{u"Caf\u00e9"_qs, u"Cr\u00e8me"_qs, u"Stra\u00dfe"_qs} << addedUtf8;
    QTest::newRow("Windows-1252") << QByteArray(
                                         "Caf\xe9\r\n1/2/26\r\n3\r\nhttp://a/?q=caf\xe9\r\n"
                                         "Cr\xe8me \x80\r\nNew\r\nNew\r\nhttp://b/?q=cr\xe8me\r\n"
                                         "\x93Stra\xdf"
                                         "e\x94\r\nNew\r\nNew\r\nhttp://c/\r\n")
                                  << QStringList{u"Caf\u00e9"_qs, u"Cr\u00e8me \u20ac"_qs,
                                                 u"\u201cStra\u00dfe\u201d"_qs}
                                  << addedWindows1252;
    QTest::newRow("UTF-8")
        << QByteArray("Caf\xc3\xa9\r\n1/2/26\r\n3\r\nhttp://a/?q=caf\xc3\xa9\r\n"
                      "Cr\xc3\xa8me \xe2\x82\xac\r\nNew\r\nNew\r\nhttp://b/?q=cr\xc3\xa8me\r\n"
                      "\xe2\x80\x9cStra\xc3\x9f"
                      "e\xe2\x80\x9d\r\nNew\r\nNew\r\nhttp://c/\r\n")
        << QStringList{u"Caf\u00e9"_qs, u"Cr\u00e8me \u20ac"_qs, u"\u201cStra\u00dfe\u201d"_qs}
        << addedUtf8;
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xef\xbb\xbf"
                      "Caf\xc3\xa9\r\n1/2/26\r\n3\r\nhttp://a/?q=caf\xc3\xa9\r\n")
        << QStringList{u"\ufeffCaf\u00e9"_qs} << addedUtf8;
}

void TestSearchListFile::eachLineKeepsItsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, added);
    QTemporaryDir dir;
    const QString path = writeList(dir, bytes);
    FileState state;
    auto rows = searchlistfile::load(path, state);
    QVERIFY(rows);
    QStringList loaded;
    for (const SavedSearch& r : *rows)
        loaded.append(r.name);
    QCOMPARE(loaded, names);

    // Rows that load returned, saved unchanged with the same state, come out byte for byte as
    // read, whatever mix of encodings their lines had.
    QCOMPARE(searchlistfile::save(path, *rows, state), QString());
    QCOMPARE(readAll(path), bytes);
    // The added row goes in the list's main encoding: UTF-8 for the stray-byte, UTF-8 and
    // byte-order-mark cases and Windows-1252 for the Windows-1252 one, as each case's added bytes
    // show.
    rows->append(row(QStringLiteral("Br\u00fbl\u00e9e \u2018x\u2019"), "New", "New",
                     QStringLiteral("http://d/?q=br\u00fbl\u00e9e ")));
    QCOMPARE(searchlistfile::save(path, *rows, state), QString());
    QCOMPARE(readAll(path), bytes + added);

    // A later session writes the same bytes.
    FileState later;
    const auto again = searchlistfile::load(path, later);
    QCOMPARE(again, rows);
    QCOMPARE(searchlistfile::save(path, *again, later), QString());
    QCOMPARE(readAll(path), bytes + added);
}

void TestSearchListFile::changedLineTakesTheMainEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray stray = "Caf\xc3\xa9\r\nNew\r\nNew\r\na\r\n"
                             "Cr\xe8me\r\nNew\r\nNew\r\nb\r\n"
                             "Stra\xc3\x9f"
                             "e\r\nNew\r\nNew\r\nc\r\n";
    // Only the changed name takes the list's main encoding, UTF-8; the rest of the list keeps the
    // bytes it was read with.
    QTest::newRow("the stray line changed goes in UTF-8")
        << stray << 1 << 0 << u"Cr\u00e8me br\u00fbl\u00e9e"_qs
        << QByteArray("Caf\xc3\xa9\r\nNew\r\nNew\r\na\r\n"
                      "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                      "e\r\nNew\r\nNew\r\nb\r\n"
                      "Stra\xc3\x9f"
                      "e\r\nNew\r\nNew\r\nc\r\n");
    // The row's name line keeps its Windows-1252 bytes while its changed last-run line goes in
    // UTF-8, so encoding is chosen line by line, not row by row.
    QTest::newRow("another line of the stray row changed")
        << stray << 1 << 1 << u"2/2/26 \u00e9"_qs
        << QByteArray("Caf\xc3\xa9\r\nNew\r\nNew\r\na\r\n"
                      "Cr\xe8me\r\n2/2/26 \xc3\xa9\r\nNew\r\nb\r\n"
                      "Stra\xc3\x9f"
                      "e\r\nNew\r\nNew\r\nc\r\n");
    const QByteArray windows1252 = "Caf\xe9\r\nNew\r\nNew\r\nhttp://a/?q=caf\xe9\r\n"
                                   "Stra\xc3\x9f"
                                   "e\r\nNew\r\nNew\r\nc\r\n";
    QTest::newRow("a UTF-8 line of a Windows-1252 list changed goes in Windows-1252")
        << windows1252 << 1 << 0 << u"Stra\u00dfe 2"_qs
        << QByteArray("Caf\xe9\r\nNew\r\nNew\r\nhttp://a/?q=caf\xe9\r\n"
                      "Stra\xdf"
                      "e 2\r\nNew\r\nNew\r\nc\r\n");
    QTest::newRow("a UTF-8 line of a Windows-1252 list stays while another changes")
        << windows1252 << 0 << 0 << u"Caf\u00e9 2"_qs
        << QByteArray("Caf\xe9 2\r\nNew\r\nNew\r\nhttp://a/?q=caf\xe9\r\n"
                      "Stra\xc3\x9f"
                      "e\r\nNew\r\nNew\r\nc\r\n");
    // One line of each encoding is a tie, and a tie is UTF-8, so the changed name goes in UTF-8.
    QTest::newRow("as many lines of each: changed ones go in UTF-8")
        << QByteArray("Caf\xe9\r\nNew\r\nNew\r\na\r\n"
                      "Stra\xc3\x9f"
                      "e\r\nNew\r\nNew\r\nb\r\n")
        << 0 << 0 << u"Caf\u00e9 2"_qs
        << QByteArray("Caf\xc3\xa9 2\r\nNew\r\nNew\r\na\r\n"
                      "Stra\xc3\x9f"
                      "e\r\nNew\r\nNew\r\nb\r\n");
    // A line set back to its old text keeps its old bytes, so what counts is the text, not whether
    // the row was touched.
    QTest::newRow("changed back to its old text, a line keeps its old bytes")
        << stray << 1 << 0 << u"Cr\u00e8me"_qs << stray;
}

void TestSearchListFile::changedLineTakesTheMainEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // Overwritten by parse with the list's main encoding, which serialize then uses for lines
    // whose text changed.
    Encoding mostly = Encoding::Utf8;
    QList<SavedSearch> rows = searchlistfile::parse(bytes, &mostly);
    // As the window changes a row: a copy of it, one field set.
    SavedSearch changed = rows.at(index);
    // Pointers to the four fields in file order, so the field column picks which one to set.
    QString* const fields[4] = {&changed.name, &changed.lastRun, &changed.result, &changed.address};
    *fields[field] = text;
    // The copy goes back whole, so serialize sees the row's unchanged fields next to the changed
    // one.
    rows[index] = changed;
    QCOMPARE(searchlistfile::serialize(rows, mostly), expected);
    // The expected bytes parse back to the same rows, icons included.
    QCOMPARE(searchlistfile::parse(expected), rows);
}

void TestSearchListFile::listOverTheLimitIsNotWritten_data()
{
    QTest::addColumn<QChar>("character");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<bool>("fits");
    // One row: the name and three empty fields, eight bytes of line ends.
    const qint64 limit = searchlistfile::kMaxFileSize;
    QTest::newRow("exactly the limit") << QChar(u'x') << limit - 8 << true;
    QTest::newRow("one byte over") << QChar(u'x') << limit - 7 << false;
    // Fewer characters than the limit, but two bytes each in UTF-8.
    QTest::newRow("over only in its bytes") << QChar(u'\u00e9') << (limit - 8) / 2 + 1 << false;
}

void TestSearchListFile::listOverTheLimitIsNotWritten()
{
    QFETCH(QChar, character);
    QFETCH(qint64, characters);
    QFETCH(bool, fits);
    QTemporaryDir dir;
    // The old list is loaded first, so a save over the limit has a file it must leave alone.
    const QString path = writeList(dir, kOld);
    FileState state;
    QVERIFY(searchlistfile::load(path, state));
    const QList<SavedSearch> rows{row(QString(characters, character), "", "", "")};
    const QString reason = searchlistfile::save(path, rows, state);
    if (fits) {
        QCOMPARE(reason, QString());
        // A list of exactly the limit is written, and the load after it reads it, so save and load
        // share one limit.
        QCOMPARE(QFileInfo(path).size(), searchlistfile::kMaxFileSize);
        // What a save writes, the next start reads.
        const auto back = searchlistfile::load(path);
        QVERIFY(back);
        QCOMPARE(back->size(), 1);
        QCOMPARE(back->first().name.size(), characters);
    } else {
        QCOMPARE(reason, QStringLiteral("the list would be larger than 64 MiB"));
        // The failed save leaves the old bytes and creates nothing else in the folder.
        QCOMPARE(readAll(path), kOld);
        QCOMPARE(entries(dir.path()), QStringList{"search.txt"});
    }
}

void TestSearchListFile::inPlaceSaveKeepsACopyOfTheOldListUntilDone_data()
{
    QTest::addColumn<int>("rows");
    // 50 rows make the file longer, 1 shorter and 0 empty, so the in-place write must also leave
    // the file at the new length.
    QTest::newRow("a longer list") << 50;
    QTest::newRow("a shorter list") << 1;
    QTest::newRow("an empty list") << 0;
}

void TestSearchListFile::inPlaceSaveKeepsACopyOfTheOldListUntilDone()
{
    QFETCH(int, rows);
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString folder = dir.filePath("locked");
    const QString path = folder + "/search.txt";
    FileState fileState;
    QVERIFY(readOldListIn(folder, fileState));
    filefaults::Undo unlock;
    // A folder locked against writes cannot take a new file, so save has to write search.txt in
    // place; where the lock cannot be set, the reason is given and the test is skipped.
    if (const char* why = filefaults::lockAgainstWrites(folder, unlock))
        QSKIP(why);

    int calls = 0;
    QString kept;
    QByteArray keptBytes;
    QByteArray fileBytes;
    // The hook runs during the in-place save: it counts its calls, records the copy's path and
    // reads both the copy and the list at that moment.
    SaveOptions options{kNow, state.path(), [&](const QString& copy) {
                            ++calls;
                            kept = copy;
                            keptBytes = readAll(copy);
                            fileBytes = readAll(path);
                        }};
    const QList<SavedSearch> list = someRows(rows);
    QCOMPARE(searchlistfile::save(path, list, fileState, options), QString());
    // Undoes the lock before the checks and before the temporary folders are removed.
    unlock.now();

    // While the file was written over, its old bytes were on the disk in the state folder,
    // under a name that shows the list's path and the time.
    QCOMPARE(calls, 1);
    QCOMPARE(QFileInfo(kept).fileName(), stateFolderName(path, "before-save"));
    QCOMPARE(QFileInfo(kept).path(), state.path());
    QCOMPARE(keptBytes, kOld);
    // At the hook the list still held its old bytes, so the copy is on the disk before the list is
    // written over.
    QCOMPARE(fileBytes, kOld);
    // Once the new list is on the disk, the copy goes.
    QCOMPARE(readAll(path), searchlistfile::serialize(list));
    QCOMPARE(entries(state.path()), QStringList());
    QCOMPARE(entries(folder), QStringList{"search.txt"});
}

void TestSearchListFile::inPlaceSaveDoesNotStartWithoutItsCopy()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    const QString path = folder + "/search.txt";
    FileState fileState;
    QVERIFY(readOldListIn(folder, fileState));
    // A file where the state folder's parent should be: no copy can be made there.
    QVERIFY(filefaults::writeFile(dir.filePath("file"), "x"));
    filefaults::Undo unlock;
    if (const char* why = filefaults::lockAgainstWrites(folder, unlock))
        QSKIP(why);
    bool started = false;
    const QString reason = searchlistfile::save(
        path, someRows(3), fileState,
        {kNow, dir.filePath("file/state"), [&](const QString&) { started = true; }});
    unlock.now();
    // Without its copy the save does not begin: the hook never runs, and the list and its folder
    // are as before.
    QVERIFY2(reason.contains("could not be kept"), qPrintable(reason));
    QVERIFY(!started);
    QCOMPARE(readAll(path), kOld);
    QCOMPARE(entries(folder), QStringList{"search.txt"});
}

void TestSearchListFile::otherWritersVersionIsKeptAside_data()
{
    QTest::addColumn<OtherWriter>("other");
    QTest::addColumn<bool>("kept");
    QTest::newRow("edited by hand") << OtherWriter::EditsIt << true;
    // Only the bytes say whether it changed.
    QTest::newRow("other bytes of the same size and time")
        << OtherWriter::WritesOtherBytesOfTheSameSizeAndTime << true;
    QTest::newRow("a list where none was read") << OtherWriter::MakesOneWhereNoneWas << true;
    QTest::newRow("touched") << OtherWriter::TouchesIt << false;
    QTest::newRow("the same bytes written anew") << OtherWriter::WritesTheSameBytesAnew << false;
    QTest::newRow("deleted") << OtherWriter::DeletesIt << false;
}

void TestSearchListFile::otherWritersVersionIsKeptAside()
{
    QFETCH(OtherWriter, other);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString path = dir.filePath("search.txt");
    const QByteArray name = QFile::encodeName(path);
    if (other != OtherWriter::MakesOneWhereNoneWas)
        QVERIFY(filefaults::writeFile(path, kOld));
    FileState fileState;
    // When no file existed the load finds nothing, so its result is not checked.
    searchlistfile::load(path, fileState);

    QByteArray theirs = kOld;
    switch (other) {
    case OtherWriter::EditsIt:
    case OtherWriter::MakesOneWhereNoneWas:
        theirs = kTheirs;
        QVERIFY(filefaults::writeFile(path, theirs));
        break;
    case OtherWriter::WritesOtherBytesOfTheSameSizeAndTime: {
        // The times are read before the write and put back after it, so size and times match what
        // load saw and only the bytes differ.
        struct stat st;
        QVERIFY(::stat(name.constData(), &st) == 0);
        theirs[0] = 'K';
        QVERIFY(filefaults::writeFile(path, theirs));
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, name.constData(), times, 0) == 0);
        break;
    }
    case OtherWriter::TouchesIt: {
        // Both times are set to a fixed value unlike the file's own, while the bytes stay.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, name.constData(), times, 0) == 0);
        break;
    }
    case OtherWriter::WritesTheSameBytesAnew:
        // As editors save: a new file that takes the list's name.
        QVERIFY(filefaults::writeFile(path + ".new", kOld));
        QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), name.constData()) == 0);
        break;
    case OtherWriter::DeletesIt:
        // With nothing left there, no .changed entry is made.
        QVERIFY(QFile::remove(path));
        break;
    }

    const QList<SavedSearch> ours = someRows(2);
    // The folder is writable, so another writer's version is kept beside the list under .changed
    // with kNow's stamp, not in the state folder.
    QCOMPARE(searchlistfile::save(path, ours, fileState, {kNow, state.path()}), QString());
    QCOMPARE(readAll(path), searchlistfile::serialize(ours));
    const QString aside = "search.txt.changed-20260102-030405";
    if (kept) {
        QCOMPARE(entries(dir.path()), QStringList({"search.txt", aside}));
        QCOMPARE(readAll(dir.filePath(aside)), theirs);
    } else {
        QCOMPARE(entries(dir.path()), QStringList{"search.txt"});
    }
    // What it wrote is what it saw last: the next save keeps nothing more.
    QCOMPARE(searchlistfile::save(path, {}, fileState, {kNow.addSecs(1), state.path()}), QString());
    QCOMPARE(readAll(path), QByteArray());
    QCOMPARE(entries(dir.path()).size(), kept ? 2 : 1);
    QCOMPARE(entries(state.path()), QStringList());
}

void TestSearchListFile::changedTwiceInOneSecondKeepsBoth()
{
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString path = writeList(dir, kOld);
    FileState fileState;
    QVERIFY(searchlistfile::load(path, fileState));
    // Both saves share kNow: at the second, the .changed name is taken, so -2 is added and the
    // first copy is kept.
    for (const QByteArray& theirs : {QByteArray("first\r\n"), QByteArray("second\r\n")}) {
        QVERIFY(filefaults::writeFile(path, theirs));
        QCOMPARE(searchlistfile::save(path, someRows(1), fileState, {kNow, state.path()}),
                 QString());
    }
    QCOMPARE(entries(dir.path()), QStringList({"search.txt", "search.txt.changed-20260102-030405",
                                               "search.txt.changed-20260102-030405-2"}));
    QCOMPARE(readAll(dir.filePath("search.txt.changed-20260102-030405")), "first\r\n");
    QCOMPARE(readAll(dir.filePath("search.txt.changed-20260102-030405-2")), "second\r\n");
}

void TestSearchListFile::changedListInALockedFolder_data()
{
    QTest::addColumn<bool>("fileLocked");
    QTest::newRow("is copied to the state folder") << false;
    // Another program's version is copied to the state folder, then the list can't be written
    // at all: the copy goes again, and the file is theirs as they left it.
    QTest::newRow("that can't be written takes back its copy") << true;
}

void TestSearchListFile::changedListInALockedFolder()
{
    QFETCH(bool, fileLocked);
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString folder = dir.filePath("locked");
    const QString path = folder + "/search.txt";
    FileState fileState;
    QVERIFY(readOldListIn(folder, fileState));
    QVERIFY(filefaults::writeFile(path, kTheirs));
    filefaults::Undo unlockFile;
    filefaults::Undo unlockFolder;
    // The file is locked before the folder; a locked file also makes the in-place write fail.
    if (fileLocked) {
        if (const char* why = filefaults::lockAgainstWrites(path, unlockFile))
            QSKIP(why);
    }
    // The locked folder cannot take a .changed entry beside the list, so their version goes to the
    // state folder under stateFolderName.
    if (const char* why = filefaults::lockAgainstWrites(folder, unlockFolder))
        QSKIP(why);

    const QList<SavedSearch> ours = someRows(2);
    const QString reason = searchlistfile::save(path, ours, fileState, {kNow, state.path()});
    // The folder is unlocked first, then the file, before any check reads them.
    unlockFolder.now();
    unlockFile.now();
    QCOMPARE(entries(folder), QStringList{"search.txt"});
    if (fileLocked) {
        // Their bytes stay in the list, and the copy made of them is removed again.
        QVERIFY(!reason.isEmpty());
        QCOMPARE(readAll(path), kTheirs);
        QCOMPARE(entries(state.path()), QStringList());
    } else {
        QCOMPARE(reason, QString());
        QCOMPARE(readAll(path), searchlistfile::serialize(ours));
        const QString copy = stateFolderName(path, "changed");
        QCOMPARE(entries(state.path()), QStringList{copy});
        QCOMPARE(readAll(QDir(state.path()).filePath(copy)), kTheirs);
    }
}

// No GUI is needed, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestSearchListFile)
#include "tst_searchlistfile.moc"
