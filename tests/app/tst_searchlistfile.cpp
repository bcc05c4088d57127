/*
 * Tests reading and writing the saved search list. parse turns bytes into groups of four lines
 * (name, last run, result, address) and derives each row's icon from its result. load reads a path
 * and gives nothing for a missing file. save writes rows back and returns an empty string on
 * success or a reason on failure. The round-trip tests write a file, load it, save it, and then
 * read or load it again, so parse and save must agree byte for byte on hand-written input and
 * settle on a stable set of rows for damaged input.
 */
#include "app/searchlistfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QList<SavedSearch>)

namespace QTest {
// This QTest::toString specialization lets QCOMPARE print a differing SavedSearch as its four
// fields and icon number. qstrdup hands QTest a heap copy, which QTest frees.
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
// Fills a SavedSearch in field order. The icon defaults to Plain, which matches every row in the
// parse table, since none of their results is above zero.
SavedSearch row(const QString& name, const QString& lastRun, const QString& result,
                const QString& address, RowIcon icon = RowIcon::Plain)
{
    return {name, lastRun, result, address, icon};
}
// search.txt in the folder, holding the bytes.
QString writeList(const QTemporaryDir& dir, const QByteArray& bytes)
{
    // If the open fails, nothing is written but the path is still returned, and a later load then
    // sees a missing file.
    QFile f(dir.filePath("search.txt"));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unopenable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSearchListFile : public QObject {
    Q_OBJECT

private slots:
    // US English grouping makes "1,234" read as a number above zero, giving Matches.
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
};

void TestSearchListFile::parsesGroups_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<SavedSearch>>("rows");
    // The trailing space is the alert mark. It stays part of the address on load.
    const QString a = QStringLiteral("http://x/search.dll?a=1&frpp=200 ");
    QTest::newRow("empty file") << QByteArray() << QList<SavedSearch>{};
    QTest::newRow("two groups in order, alert mark kept")
        << QByteArray("Coins\r\nNew\r\nNew\r\n" + a.toUtf8() + "\r\nStamps\r\n1/2/26\r\n0\r\nb\r\n")
        << QList<SavedSearch>{row("Coins", "New", "New", a), row("Stamps", "1/2/26", "0", "b")};
    // Four empty lines make one group of four empty fields.
    QTest::newRow("empty fields are empty lines")
        << QByteArray("\r\n\r\n\r\n\r\n") << QList<SavedSearch>{row("", "", "", "")};
    QTest::newRow("CR alone ends a line")
        << QByteArray("a\rb\rc\rd\r") << QList<SavedSearch>{row("a", "b", "c", "d")};
    QTest::newRow("LF alone ends a line")
        << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\n")
        << QList<SavedSearch>{row("a", "b", "c", "d"), row("e", "f", "g", "h")};
    QTest::newRow("no line end after the last line")
        << QByteArray("a\r\nb\r\nc\r\nd") << QList<SavedSearch>{row("a", "b", "c", "d")};
    // Six lines leave the second group without result and address. Those fields load as empty
    // rather than the group being dropped.
    QTest::newRow("cut short inside a group keeps the group")
        << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n")
        << QList<SavedSearch>{row("a", "b", "c", "d"), row("e", "f", "", "")};
    // The UTF-8 byte order mark is not stripped. It decodes to U+FEFF at the front of the first
    // name.
    QTest::newRow("byte order mark kept as a character")
        << QByteArray("\xef\xbb\xbf"
                      "a\r\nb\r\nc\r\nd\r\n")
        << QList<SavedSearch>{row(QChar(0xfeff) + QStringLiteral("a"), "b", "c", "d")};
    // Leading and trailing blanks survive in every field, with no trimming.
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
    // Only a result that reads as a number above zero gives Matches on load. Zero, negatives,
    // words, "+++" and empty all give Plain.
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
    // The result sits in the third line of a single group.
    const auto rows = searchlistfile::parse("n\r\nt\r\n" + result.toUtf8() + "\r\na\r\n");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().icon), icon);
}

void TestSearchListFile::handWrittenFileComesBackByteForByte()
{
    // The second name has surrounding blanks and the second address holds quotes, an ampersand and
    // apostrophes. save must write all of them back unchanged.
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
    // One complete group. Each row below appends damaged data after it.
    const QByteArray group = "n\r\nt\r\n5\r\nhttp://a/\r\n";
    QTest::newRow("0 bytes") << QByteArray() << 0;
    // A 1 MB name line still forms a group with the three lines after it, giving 2 rows.
    QTest::newRow("1 MB line") << group + QByteArray(1 << 20, 'x') + "\r\nt\r\nr\r\na\r\n" << 2;
    // The explicit size of 13 keeps the embedded NUL bytes instead of ending the literal at the
    // first one.
    QTest::newRow("NUL bytes") << group + QByteArray("a\0b\r\n\0\r\n\r\n\0\r\n", 13) << 2;
    QTest::newRow("invalid in the encoding") << group + "\xff\xfe\x80\r\nt\r\nr\r\na\r\n" << 2;
    QTest::newRow("cut inside a group") << group + "n2\r\nt" << 2;
    // Three kinds of line end, four lines in all, give exactly one group.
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
    // Loading the saved file must give the same rows. save must therefore write nothing that
    // parses differently the next time, such as a byte order mark that drifts between loads.
    QCOMPARE(searchlistfile::load(path), loaded);
}

void TestSearchListFile::missingFileIsNothing()
{
    QTemporaryDir dir;
    // A missing file gives an empty result rather than an empty list of rows.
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
    // Saving onto a path that is a folder fails with a reason, and the folder remains.
    QVERIFY(!searchlistfile::save(dir.filePath("search.txt"), {}).isEmpty());
    QVERIFY(QFileInfo(dir.filePath("search.txt")).isDir());
}

QTEST_GUILESS_MAIN(TestSearchListFile)
#include "tst_searchlistfile.moc"
