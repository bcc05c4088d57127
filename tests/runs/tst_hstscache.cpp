/*
 * Tests HstsCache, which reads libcurl's HSTS file into a list of entries, hands them to libcurl
 * on an easy handle, takes them back from a share, merges the lists and writes the file again.
 * parse and merged are checked on bytes, with entries written in a short notation turned by entry
 * and texts. load, attach, takeFrom and save run against libcurl itself, with transfers to a
 * closed port that still make libcurl take and give entries. The tests follow the order load,
 * attach to each handle, transfers, takeFrom on the share, then save.
 */
#include "runs/curl/hstscache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <curl/curl.h>

#include <sys/stat.h>
#include <unistd.h>

using Entry = HstsCache::Entry;

// The HSTS file: what is read from it and how, what libcurl takes from memory and gives back, and
// how it is written. Against libcurl itself, with no server: a transfer that can't connect still
// has libcurl take the entries.
class TestHstsCache : public QObject {
    Q_OBJECT

private slots:
    // libcurl's global state is set up once for every test and cleaned up after the last.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void cleanupTestCase() { curl_global_cleanup(); }
    void parse_data();
    void parse();
    void keepsTheLatestHosts();
    void merged_data();
    void merged();
    void readsOnlyARegularFileOfASaneSize_data();
    void readsOnlyARegularFileOfASaneSize();
    void readOnce();
    void savedWholeAndOnlyWhenChanged();
    void aFolderInThePlaceIsLeftAlone();
    void roundTripThroughLibcurl();
    void takenBackFromTheShare();
    void nothingLostBeforeTheFirstTransfer();
};

namespace {

// The fixed "now" for parse; an entry expiring at or before it is dropped.
constexpr QByteArrayView kNow = "20250601 12:00:00";
// The default expiry in the notation; texts leaves it out.
const QByteArray kLater = "20301231 23:59:59";

// "host" or ".host" (with its subdomains), at kLater unless "=date" follows.
Entry entry(const QByteArray& text)
{
    Entry e;
    QByteArray host = text;
    e.expire = kLater;
    // "b=20311231 00:00:00" splits into host "b" and that expiry.
    if (const qsizetype at = text.indexOf('='); at >= 0) {
        host = text.left(at);
        e.expire = text.mid(at + 1);
    }
    // A leading dot means subdomains too: ".b" gives host "b" with includeSubDomains set.
    e.includeSubDomains = host.startsWith('.');
    e.host = e.includeSubDomains ? host.mid(1) : host;
    return e;
}

QList<Entry> entries(const QByteArrayList& texts)
{
    QList<Entry> list;
    for (const QByteArray& t : texts)
        list.append(entry(t));
    return list;
}

// The inverse of entry: host "b" with subdomains, expiring at kLater, becomes ".b".
QByteArrayList texts(const QList<Entry>& list)
{
    QByteArrayList out;
    for (const Entry& e : list)
        out.append((e.includeSubDomains ? "." : "") + e.host +
                   (e.expire == kLater ? QByteArray() : '=' + e.expire));
    return out;
}

// A date a year from now, as the file holds it.
QByteArray nextYear()
{
    // Taken from the real clock, so the entries have not run out whenever the test runs.
    return QDateTime::currentDateTimeUtc().addYears(1).toString("yyyyMMdd HH:mm:ss").toLatin1();
}

QByteArray fileOf(int hosts, const QByteArray& prefix = "h")
{
    QByteArray bytes;
    const QByteArray date = nextYear();
    for (int i = 0; i < hosts; ++i)
        bytes += prefix + QByteArray::number(i) + ".example \"" + date + "\"\n";
    return bytes;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray read(const QString& path)
{
    QFile f(path);
    // Empty when the file can't be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A transfer on the handle that libcurl refuses at once: the entries are taken all the same.
void transferGoingNowhere(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:1/");
    // HSTS has to be turned on for libcurl to read the file or callbacks as the transfer begins.
    curl_easy_setopt(easy, CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE));
    // The transfer's failure is expected and its result ignored.
    curl_easy_perform(easy);
}

// libcurl's HSTS write callback: appends each entry in the notation, always with its date;
// CURLSTS_OK asks for the next one.
CURLSTScode collect(CURL*, curl_hstsentry* e, curl_index*, void* list)
{
    static_cast<QByteArrayList*>(list)->append((e->includeSubDomains ? "." : "") +
                                               QByteArray(e->name) + '=' + e->expire);
    return CURLSTS_OK;
}

} // namespace

void TestHstsCache::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("expected");
    // Comment lines are passed over; the kLater date is left out of the expected text.
    QTest::newRow("libcurl's own file")
        << QByteArray("# Your HSTS cache.\n# Edit at your own risk.\n"
                      "example.com \"20301231 23:59:59\"\n"
                      ".example.net \"20291130 10:00:00\"\n")
        << QByteArrayList{"example.com", ".example.net=20291130 10:00:00"};
    // Blank lines, leading blanks, CR LF and a missing last line end are all read.
    QTest::newRow("blank lines, CR LF, no last line end")
        << QByteArray("\r\n  a.example \"20301231 23:59:59\"\r\n\n b.example \"20301231 23:59:59\"")
        << QByteArrayList{"a.example", "b.example"};
    // One second before or at kNow is gone; one second after is kept.
    QTest::newRow("run out: left out")
        << QByteArray("old.example \"20250601 11:59:59\"\nnow.example \"20250601 12:00:00\"\n"
                      "soon.example \"20250601 12:00:01\"\n")
        << QByteArrayList{"soon.example=20250601 12:00:01"};
    // "unlimited" becomes the latest date the format can hold.
    QTest::newRow("unlimited: the latest date")
        << QByteArray("forever.example \"unlimited\"\n")
        << QByteArrayList{"forever.example=99991231 23:59:59"};
    // The host is lowercased and its last dot dropped; the leading dot still means subdomains.
    QTest::newRow("capitals and a last dot")
        << QByteArray(".WWW.Example.COM. \"20301231 23:59:59\"\n")
        << QByteArrayList{".www.example.com"};
    // Lines without a quoted date of the right length, with non-digits in the date, with a blank
    // in the host, or with a host of just a dot, are all dropped.
    QTest::newRow("lines that aren't entries")
        << QByteArray("nodate.example\n"
                      "unquoted.example 20301231 23:59:59\n"
                      "short.example \"2030\"\n"
                      "letters.example \"2030123x 23:59:59\"\n"
                      "sp ace.example \"20301231 23:59:59\"\n"
                      "\".\" \"20301231 23:59:59\"\n"
                      "good.example \"20301231 23:59:59\"\n")
        << QByteArrayList{"good.example"};
    // A repeated host, matched without regard to case, takes its later place and its later line's
    // date and subdomain flag.
    QTest::newRow("a host twice: its later place and date")
        << QByteArray("a.example \"20290101 00:00:00\"\nb.example \"20301231 23:59:59\"\n"
                      ".A.example \"20301231 23:59:59\"\n")
        << QByteArrayList{"b.example", ".a.example"};
    // 254 characters is longer than a host name may be, so the line is dropped.
    QTest::newRow("a name longer than a host's")
        << QByteArray(QByteArray(254, 'x') + " \"20301231 23:59:59\"\n") << QByteArrayList{};
}

void TestHstsCache::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(texts(HstsCache::parse(file, kNow)), expected);
}

void TestHstsCache::keepsTheLatestHosts()
{
    // 40,000 hosts, the first ten of them again at the end.
    const QByteArray file = fileOf(40000) + fileOf(10);
    // After the repeats move h0..h9 to the end, the latest kMaxHosts are kept: h39010..h39999
    // (990), then h0..h9, so kMaxHosts is 1000.
    const QList<Entry> kept = HstsCache::parse(file, kNow);
    QCOMPARE(kept.size(), HstsCache::kMaxHosts);
    QCOMPARE(kept.first().host, "h39010.example");
    QCOMPARE(kept[989].host, "h39999.example");
    QCOMPARE(kept.last().host, "h9.example");
}

void TestHstsCache::merged_data()
{
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArrayList>("now");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArrayList>("expected");
    const QByteArrayList abc{"a", "b", "c"};
    QTest::newRow("as before") << abc << abc << true << abc;
    // A host libcurl sent again with a new date moves to the end.
    QTest::newRow("sent again: last") << abc << QByteArrayList{"a", "b=20311231 00:00:00", "c"}
                                      << true << QByteArrayList{"a", "c", "b=20311231 00:00:00"};
    QTest::newRow("subdomains now: last")
        << abc << QByteArrayList{"a", ".b", "c"} << true << QByteArrayList{"a", "c", ".b"};
    // New hosts go after the old ones, in the order libcurl gave them.
    QTest::newRow("new: last, in libcurl's order")
        << abc << QByteArrayList{"a", "b", "c", "y", "x"} << true
        << QByteArrayList{"a", "b", "c", "y", "x"};
    // A complete list from libcurl drops what it no longer has.
    QTest::newRow("dropped by libcurl: gone")
        << abc << QByteArrayList{"a", "c"} << true << QByteArrayList{"a", "c"};
    // An incomplete list only updates: the hosts it does not mention stay, in front.
    QTest::newRow("a list cut short keeps the rest")
        << abc << QByteArrayList{"a=20311231 00:00:00"} << false
        << QByteArrayList{"b", "c", "a=20311231 00:00:00"};
}

void TestHstsCache::merged()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArrayList, now);
    QFETCH(bool, complete);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(texts(HstsCache::merged(entries(before), entries(now), complete)), expected);
}

void TestHstsCache::readsOnlyARegularFileOfASaneSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("hosts");
    QTest::newRow("a regular file") << "file" << 3;
    QTest::newRow("a pipe with no writer") << "fifo" << 0;
    QTest::newRow("a link to a pipe") << "link to fifo" << 0;
    QTest::newRow("a folder") << "folder" << 0;
    // Built on the lines below by doubling until past kMaxFileSize.
    QTest::newRow("too large") << "large" << 0;
    // No file at all in the place.
    QTest::newRow("none") << "none" << 0;
}

// Nothing but a regular file is read, and nothing else holds the read up: a pipe in the file's
// place would wait for a writer that never comes.
void TestHstsCache::readsOnlyARegularFileOfASaneSize()
{
    QFETCH(QString, kind);
    QFETCH(int, hosts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("hsts.txt");
    const QByteArray name = QFile::encodeName(path);
    if (kind == "file") {
        QVERIFY(write(path, fileOf(3)));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "link to fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("pipe"), path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "large") {
        // Entries all through, past the bound.
        QByteArray bytes = fileOf(3);
        // Doubling three entries keeps whole entries all through the file.
        while (bytes.size() <= HstsCache::kMaxFileSize)
            bytes += bytes;
        QVERIFY(write(path, bytes));
    }

    HstsCache cache(path);
    cache.load();
    QCOMPARE(cache.entries().size(), qsizetype(hosts));
    // Nothing learnt, nothing written: whatever stands there stays.
    QVERIFY(cache.save());
    struct stat st;
    if (kind == "fifo")
        QVERIFY(::lstat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    if (kind == "none")
        QVERIFY(!QFileInfo::exists(path));
}

void TestHstsCache::readOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hsts.txt");
    QVERIFY(write(path, fileOf(2)));
    HstsCache cache(path);
    cache.load();
    QVERIFY(write(path, fileOf(5)));
    // A second load neither reads the changed file nor replaces the entries.
    cache.load();
    QCOMPARE(cache.fileReads(), 1);
    QCOMPARE(cache.entries().size(), 2);
}

void TestHstsCache::savedWholeAndOnlyWhenChanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cache/Tavrin/hsts.txt");
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // More than the file keeps: the file written holds the latest.
    QVERIFY(write(path, fileOf(1500)));
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    HstsCache cache(path);
    cache.load();
    QVERIFY(cache.save());
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A new file renamed over the old one, nothing left beside it.
    QVERIFY(after.st_ino != before.st_ino);
    // No temporary file is left in the folder.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"hsts.txt"});
    const QList<Entry> saved = HstsCache::parse(read(path), kNow);
    QCOMPARE(saved.size(), HstsCache::kMaxHosts);
    // Of h0..h1499, the last 1000 are kept, starting at h500.
    QCOMPARE(saved.first().host, "h500.example");

    // Written again only when something changed.
    QVERIFY(cache.save());
    struct stat again;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &again), 0);
    // Same inode: the second save wrote nothing.
    QCOMPARE(again.st_ino, after.st_ino);
}

void TestHstsCache::aFolderInThePlaceIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hsts.txt");
    QVERIFY(QDir().mkpath(path));
    QVERIFY(write(dir.filePath("source.txt"), fileOf(2)));
    // The entries come from another file; the write goes to the folder's name.
    HstsCache source(dir.filePath("source.txt"));
    source.load();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_HSTS);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    // The share holds libcurl's HSTS list, so entries handed over on this handle stay with the
    // share after the handle is cleaned up.
    QVERIFY(source.attach(easy));
    transferGoingNowhere(easy);
    curl_easy_cleanup(easy);

    HstsCache cache(path);
    cache.load();
    // takeFrom fills cache's entries from the share: the two from source.txt.
    cache.takeFrom(share);
    curl_share_cleanup(share);
    QCOMPARE(cache.entries().size(), 2);
    // save fails rather than write over the folder, and leaves no file beside it.
    QVERIFY(!cache.save());
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"source.txt"});
}

// The file as written is libcurl's format: libcurl reads it back entry for entry, and what
// libcurl writes from the entries it was handed reads back the same.
void TestHstsCache::roundTripThroughLibcurl()
{
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.txt");
    const QString theirs = dir.filePath("theirs.txt");
    const QByteArrayList hosts{"a.example=20301231 23:59:59", ".b.example=20291130 10:00:00",
                               "c.example=20280229 00:00:01"};
    QVERIFY(write(ours, HstsCache::serialize(entries(hosts))));

    // libcurl reads our file.
    QByteArrayList read;
    // libcurl reads our file itself through CURLOPT_HSTS; collect receives its entries when the
    // handle is cleaned up.
    CURL* reader = curl_easy_init();
    QCOMPARE(curl_easy_setopt(reader, CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE)), CURLE_OK);
    QCOMPARE(curl_easy_setopt(reader, CURLOPT_HSTS, QFile::encodeName(ours).constData()), CURLE_OK);
    curl_easy_setopt(reader, CURLOPT_HSTSWRITEFUNCTION, &collect);
    curl_easy_setopt(reader, CURLOPT_HSTSWRITEDATA, &read);
    // libcurl reads its files as a transfer begins.
    transferGoingNowhere(reader);
    curl_easy_cleanup(reader);
    // libcurl read every entry with the same host, flag and date, in the same order.
    QCOMPARE(read, hosts);

    // libcurl takes our entries from memory and writes its own file of them, which we read.
    HstsCache cache(ours);
    cache.load();
    CURL* writer = curl_easy_init();
    // attach hands the loaded entries to libcurl from memory.
    QVERIFY(cache.attach(writer));
    // libcurl writes its own file of the entries at theirs when the handle is cleaned up.
    curl_easy_setopt(writer, CURLOPT_HSTS, QFile::encodeName(theirs).constData());
    transferGoingNowhere(writer);
    curl_easy_cleanup(writer);
    HstsCache back(theirs);
    back.load();
    // Read back through HstsCache, libcurl's file gives the same entries.
    QCOMPARE(texts(back.entries()), texts(entries(hosts)));
}

void TestHstsCache::takenBackFromTheShare()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hsts.txt");
    QVERIFY(write(path, fileOf(3)));
    HstsCache cache(path);
    cache.load();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_HSTS);
    // Two handles, two transfers: the entries are handed over once.
    for (int i = 0; i < 2; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        QVERIFY(cache.attach(easy));
        transferGoingNowhere(easy);
        curl_easy_cleanup(easy);
    }
    const QByteArrayList loaded = texts(cache.entries());
    cache.takeFrom(share);
    // Taking back what libcurl already had changes nothing.
    QCOMPARE(texts(cache.entries()), loaded);

    QByteArrayList inLibcurl;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_HSTSWRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_HSTSWRITEDATA, &inLibcurl);
    // Cleaning up a handle on the share gives collect the share's entries.
    curl_easy_cleanup(easy);
    curl_share_cleanup(share);
    QCOMPARE(inLibcurl.size(), 3);
}

void TestHstsCache::nothingLostBeforeTheFirstTransfer()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hsts.txt");
    const QByteArray file = fileOf(3);
    QVERIFY(write(path, file));
    HstsCache cache(path);
    cache.load();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_HSTS);
    // libcurl's list is still empty: it knows nothing yet, and has dropped nothing.
    cache.takeFrom(share);
    curl_share_cleanup(share);
    QCOMPARE(cache.entries().size(), 3);
    QVERIFY(cache.save());
    // The saved file still holds all three.
    QCOMPARE(HstsCache::parse(read(path), kNow).size(), 3);
}

QTEST_GUILESS_MAIN(TestHstsCache)

#include "tst_hstscache.moc"
