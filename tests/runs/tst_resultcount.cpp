/*
 * Checks GetResultCount, which opens an address through an HttpClient, reads the body in chunks
 * and takes a count either from the script marker `var searchResultTotal = "..."` or from a count
 * heading. It can also fill a FetchOutcome with the result, the status and a reason.
 * ScriptedHttpClient serves canned pages with chosen read sizes, statuses and failures, and it
 * records the reads made, the addresses opened, the sessions still open and the last read buffer.
 * FakeDesktopServices logs event pumps and changes to the wait pointer. The page builders place a
 * marker at an exact offset, so sweeps can move it across the ReadSize boundaries one byte at a
 * time.
 */
#include "runs/countscanner.h"
#include "runs/fetchoutcome.h"
#include "runs/httpclient.h"
#include "runs/resultcount.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/fetchoutcomeprint.h"
#include "tests/support/pages.h"
#include "tests/support/scriptedhttpclient.h"

#include <QStandardPaths>
#include <QTest>

#include <pthread.h>

using namespace pages;

class TestResultCount : public QObject {
    Q_OBJECT

public:
    // Same test mode as the client tests, so standard paths stay out of the user's real
    // directories.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }
private slots:
    void outcome_data();
    void outcome();
    void boundarySweep_data();
    void boundarySweep();
    void tooManySweep_data();
    void tooManySweep();
    void reasons_data();
    void reasons();
    void readBufferOffTheStack();
    void readsStopAtTheCount();
    void pumpsAndWaitPointer_data();
    void pumpsAndWaitPointer();
    void nestedFetchLeavesOutcome();
    void shortPageAfterLongOne();
    void todaysPage_data();
    void todaysPage();
    void headingBoundarySweep_data();
    void headingBoundarySweep();
    void readsStopAtTheHeading();
};

namespace {
// Every scripted page is keyed by these exact bytes, and each fetch passes the same bytes as its
// address.
const QByteArray Address = "http://h/s?satitle=radio";

// Serves page at Address with the given read sizes and returns only the result string. Passing
// used lets the caller inspect reads, openSessions or lastBuffer afterwards; otherwise a client
// local to the call is used.
QString fetch(const QByteArray& page, QList<qsizetype> readSizes = {ReadSize},
              ScriptedHttpClient* used = nullptr)
{
    ScriptedHttpClient local;
    ScriptedHttpClient& client = used ? *used : local;
    client.pages[Address] = page;
    client.readSizes = readSizes;
    FakeDesktopServices services;
    const QString result = GetResultCount(QString::fromLatin1(Address), client, services);
    return result;
}
} // namespace

void TestResultCount::outcome_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("result");

    // The exact marker bytes, for rows that build a page by hand: 24 bytes, including both spaces
    // around "=".
    const QByteArray marker = "var searchResultTotal = ";
    QTest::newRow("count with comma") << "<script>" + count("1,234") + "</script>"
                                      << "1,234";
    QTest::newRow("empty quotes") << count("") << "";
    // The byte right after the marker is skipped without checking that it is a quote. Here "4" is
    // dropped and the value runs from "2" to the next quote, which gives `2; if (x) y = `.
    QTest::newRow("character after the marker skipped") << marker + "42; if (x) y = \"z\";"
                                                        << "2; if (x) y = ";
    // The length argument keeps the zero byte, so the page holds `"4\0 2"` without the space; zero
    // bytes do not end the value, which comes back as three characters.
    QTest::newRow("value with zero bytes") << marker + QByteArray("\"4\0"
                                                                  "2\"",
                                                                  5)
                                           << QString::fromLatin1("4\0"
                                                                  "2",
                                                                  3);
    // A count's bytes are UTF-8 when they are valid UTF-8, else one Windows-1252 character each.
    QTest::newRow("a byte that isn't UTF-8") << count("1\xA0"
                                                      "234")
                                             << QStringLiteral("1\u00a0234");
    QTest::newRow("Windows-1252 euro sign") << count("\x80"
                                                     "5")
                                            << QStringLiteral("\u20ac5");
    QTest::newRow("UTF-8 no-break space") << count("1\xC2\xA0"
                                                   "234")
                                          << QStringLiteral("1\u00a0234");
    // A too-many notice earlier in the same read turns any value into "+++".
    QTest::newRow("too many in the same read") << tooMany + filler(100) + count("10,000+") << "+++";
    // With two reads of filler between them, the notice no longer applies and the count is read as
    // it stands.
    QTest::newRow("too many in an earlier read")
        << tooMany + filler(ReadSize * 2) + count("77") << "77";
    // The quote here is the skipped byte, and no closing quote follows before the page ends.
    QTest::newRow("no quote after the marker") << filler(50) + marker + "\"123"
                                               << "Error";
    // The notice does not rescue an unfinished count.
    QTest::newRow("no quote, too many as well") << tooMany + marker + "\"123"
                                                << "Error";
    QTest::newRow("marker ends the page") << filler(50) + marker << "Error";
    // The marker is matched case-sensitively.
    QTest::newRow("first letter upper case")
        << "Var searchResultTotal = \"5\";" + filler(ReadSize * 2) << "Error";
    // The page fills three reads and 17 bytes of a fourth.
    QTest::newRow("no marker") << filler(ReadSize * 3 + 17) << "Error";
    QTest::newRow("empty body") << QByteArray() << "Error";
    QTest::newRow("first of two counts") << count("1") + count("2") << "1";
    // The quote sits at ReadSize-30+24 = ReadSize-6, so the 20-character value has 5 bytes in the
    // first read and 15 in the second.
    QTest::newRow("quote in the next read")
        << filler(ReadSize - 30) + marker + "\"1234567890abcdefghij\";"
        << "1234567890abcdefghij";
    // The closing quote lies more than a whole read beyond the value's start.
    QTest::newRow("value beyond a read's length")
        << filler(ReadSize - 30) + marker + "\"" + filler(ReadSize + 1) + "\""
        << "Error";
    // A line feed or a carriage return inside the value makes it unreadable.
    QTest::newRow("line feed in the value") << count("12\n34") << "Error";
    QTest::newRow("carriage return in the value") << count("1,2\r") << "Error";
    // The value stops at the line break; it is not paired with the quote that comes later.
    QTest::newRow("line break before a later quote")
        << marker + "\"123\r\n<p>\"" + filler(100) << "Error";
    QTest::newRow("line break, too many as well") << tooMany + count("1\n") << "Error";
    // Whole within one read, a 500-character value is fine; the 64-character bound below applies
    // only to a value cut by a boundary.
    QTest::newRow("long value within one read")
        << filler(50) + count(QByteArray(500, '7')) << QString(500, u'7');
    // The value starts 5 bytes before the boundary; its quote follows in the next read.
    const QByteArray cutValue = filler(ReadSize - 30) + marker + "\"";
    // With 5 bytes before the boundary, 64 characters put the closing quote 59 bytes into the
    // second read, while 65 put it one byte later and fail.
    QTest::newRow("cut value of 64 characters")
        << cutValue + QByteArray(64, '8') + "\";" << QString(64, u'8');
    QTest::newRow("cut value of 65 characters") << cutValue + QByteArray(65, '8') + "\";"
                                                << "Error";
    QTest::newRow("cut value with a line break") << cutValue + "12\n\";"
                                                 << "Error";
    // Were the look-ahead not bounded, this would be 5 KB of page.
    QTest::newRow("marker at 5,000, quote at 10,300")
        << filler(5000) + marker + "\"" + filler(10300 - 5000 - 25) + "\";" + filler(500)
        << "Error";
}

void TestResultCount::outcome()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, result);
    QCOMPARE(fetch(page), result);
}

void TestResultCount::boundarySweep_data()
{
    QTest::addColumn<QList<qsizetype>>("readSizes");
    // Every read is ReadSize long, which is 10,240 bytes.
    QTest::newRow("reads of 10,240") << QList<qsizetype>{ReadSize};
    // The first entry sets the first boundary, here at byte 1000.
    QTest::newRow("a short first read") << QList<qsizetype>{1000, ReadSize};
}

void TestResultCount::boundarySweep()
{
    // The count must not depend on where the reads split the page: move the script across the
    // first boundary one byte at a time.
    QFETCH(QList<qsizetype>, readSizes);
    const qsizetype boundary = readSizes.first();
    const qsizetype script = count("1,234").size();
    // From the script lying wholly in the first read with two bytes to spare, to the script lying
    // wholly in the second read.
    for (qsizetype at = boundary - script - 2; at <= boundary + 1; ++at) {
        ScriptedHttpClient client;
        const QString got = fetch(withCountAt(at, 3 * ReadSize), readSizes, &client);
        QVERIFY2(got == "1,234", qPrintable(QStringLiteral("at %1: %2").arg(at).arg(got)));
        // Each fetch must close its session, whether it finds the count early or late.
        QCOMPARE(client.openSessions, 0);
    }
}

void TestResultCount::tooManySweep_data()
{
    QTest::addColumn<qsizetype>("noticeAt");
    QTest::addColumn<bool>("fromMarker"); // noticeAt counts from the marker's start
    QTest::addColumn<qsizetype>("firstMarkerStart");
    QTest::addColumn<qsizetype>("lastMarkerStart");

    // The marker moves from wholly in the first read to across the boundary, one byte at a time.
    const qsizetype marker = qsizetype(CountMarker.size());
    // The marker starts so that it ends 2 bytes before the boundary, and moves until only its
    // first byte is left in the first read.
    QTest::newRow("notice early in the first read")
        << qsizetype(200) << false << ReadSize - marker - 2 << ReadSize - 1;
    // And from across the boundary to wholly in the second read.
    QTest::newRow("notice in the second read")
        << ReadSize + 300 << false << ReadSize - marker + 1 << ReadSize + 1;

    // The script moves across the second boundary from its first position whose value is cut (its
    // closing quote the first byte of the third read), through a cut marker, to wholly after it.
    // A notice after the count is then in the read that supplies the value's end.
    const qsizetype boundary = 2 * ReadSize;
    const qsizetype script = count("10,000+").size();
    // At firstCut, the byte at index script-2 of the script, its closing quote, lands exactly on
    // the boundary.
    const qsizetype firstCut = boundary - (script - 2);
    QTest::newRow("notice 50 bytes after the marker")
        << qsizetype(50) << true << firstCut << boundary + 1;
    // noticeAt equal to script puts the notice immediately after the whole script.
    QTest::newRow("notice right after the count") << script << true << firstCut << boundary + 1;
    QTest::newRow("notice 300 bytes after the marker")
        << qsizetype(300) << true << firstCut << boundary + 1;
    // A notice before it stays in the read that the marker begins in.
    QTest::newRow("notice right before the marker")
        << -tooMany.size() << true << firstCut << boundary - 1;
    QTest::newRow("notice 100 bytes before the marker")
        << qsizetype(-100) << true << firstCut << boundary - 1;
}

void TestResultCount::tooManySweep()
{
    // A page that says there are too many items says so wherever the boundary cuts its count.
    QFETCH(qsizetype, noticeAt);
    QFETCH(bool, fromMarker);
    QFETCH(qsizetype, firstMarkerStart);
    QFETCH(qsizetype, lastMarkerStart);
    for (qsizetype at = firstMarkerStart; at <= lastMarkerStart; ++at) {
        QByteArray page = withCountAt(at, 3 * ReadSize, "10,000+");
        // The notice overwrites bytes in place, so the page's length and the marker's position do
        // not change. Its offset counts from the marker when fromMarker is set, and from the page
        // start otherwise.
        page.replace(fromMarker ? at + noticeAt : noticeAt, tooMany.size(), tooMany);
        const QString got = fetch(page);
        QVERIFY2(got == "+++", qPrintable(QStringLiteral("at %1: %2").arg(at).arg(got)));
    }
}

void TestResultCount::reasons_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<FetchOutcome>("expected");

    // A status of -1 means no status is scripted; without a page the open fails, with the given
    // failure as its reason.
    QTest::newRow("open fails") << false << QByteArray() << -1 << "connection refused"
                                << FetchOutcome{"", std::nullopt, "connection refused"};
    // An empty failure gets a default reason.
    QTest::newRow("open fails, no reason given")
        << false << QByteArray() << -1 << ""
        << FetchOutcome{"", std::nullopt, "the address could not be opened"};

    // counted has its count in the second read; none fills two reads and 5 bytes without any
    // marker.
    const QByteArray counted = withCountAt(ReadSize + 20, 3 * ReadSize);
    const QByteArray none = filler(2 * ReadSize + 5);
    QTest::newRow("count") << true << counted << 200 << "" << FetchOutcome{"1,234", 200, ""};
    // A count that is found is returned with no reason, even under a 404.
    QTest::newRow("count on a 404 page")
        << true << counted << 404 << "" << FetchOutcome{"1,234", 404, ""};
    QTest::newRow("count, no status")
        << true << counted << -1 << "" << FetchOutcome{"1,234", std::nullopt, ""};
    QTest::newRow("empty count") << true << count("") << 200 << "" << FetchOutcome{"", 200, ""};
    QTest::newRow("too many") << true << tooMany + count("10,000+") << 200 << ""
                              << FetchOutcome{"+++", 200, "too many items"};
    QTest::newRow("no count") << true << none << 200 << ""
                              << FetchOutcome{"Error", 200, "no count on the page"};
    // A 2xx status adds no "HTTP" prefix, even with an empty body.
    QTest::newRow("no count, 204")
        << true << QByteArray() << 204 << "" << FetchOutcome{"Error", 204, "no count on the page"};
    QTest::newRow("no count, no status")
        << true << none << -1 << "" << FetchOutcome{"Error", std::nullopt, "no count on the page"};
    // A status that isn't 2xx comes first in every reason.
    QTest::newRow("blocked") << true << none << 429 << ""
                             << FetchOutcome{"Error", 429,
                                             "HTTP 429 Too Many Requests, no count on the page"};
    QTest::newRow("unavailable") << true << none << 503 << ""
                                 << FetchOutcome{
                                        "Error", 503,
                                        "HTTP 503 Service Unavailable, no count on the page"};
    QTest::newRow("not found") << true << none << 404 << ""
                               << FetchOutcome{"Error", 404,
                                               "HTTP 404 Not Found, no count on the page"};
    QTest::newRow("not modified") << true << QByteArray() << 304 << ""
                                  << FetchOutcome{"Error", 304,
                                                  "HTTP 304 Not Modified, no count on the page"};
    // A status with no known phrase is given as its number alone.
    QTest::newRow("status without a phrase")
        << true << none << 599 << ""
        << FetchOutcome{"Error", 599, "HTTP 599, no count on the page"};
    // chopped(2) removes the closing quote and the byte after it, so a marker is found but its
    // value never ends; that reads as "not readable", not as "no count".
    QTest::newRow("blocked, count not readable")
        << true << count("12").chopped(2) << 429 << ""
        << FetchOutcome{"Error", 429, "HTTP 429 Too Many Requests, the count was not readable"};
    QTest::newRow("unavailable, count not readable")
        << true << count("1\n2") << 503 << ""
        << FetchOutcome{"Error", 503, "HTTP 503 Service Unavailable, the count was not readable"};
    QTest::newRow("unavailable, too many")
        << true << tooMany + count("10,000+") << 503 << ""
        << FetchOutcome{"+++", 503, "HTTP 503 Service Unavailable, too many items"};
    QTest::newRow("line break in the count")
        << true << count("1\r\n2") << 200 << ""
        << FetchOutcome{"Error", 200, "the count was not readable"};
    QTest::newRow("count without its quote")
        << true << count("12").chopped(2) << 200 << ""
        << FetchOutcome{"Error", 200, "the count was not readable"};
    // A failure while reading replaces the "no count" reason, and its text is kept word for word.
    QTest::newRow("body cut short") << true << none << 200 << "the page stopped arriving"
                                    << FetchOutcome{"Error", 200, "the page stopped arriving"};
    QTest::newRow("body cut short, 503")
        << true << none << 503 << "the page took longer than 120 s"
        << FetchOutcome{"Error", 503,
                        "HTTP 503 Service Unavailable, the page took longer than 120 s"};
    // The count in the second read is found before the scripted failure can show, so the outcome
    // has no reason.
    QTest::newRow("count before the body failed")
        << true << counted << 200 << "the page stopped arriving" << FetchOutcome{"1,234", 200, ""};
}

void TestResultCount::reasons()
{
    QFETCH(bool, opens);
    QFETCH(QByteArray, page);
    QFETCH(int, status);
    QFETCH(QString, failure);
    QFETCH(FetchOutcome, expected);

    ScriptedHttpClient client;
    // Page, status and failure are each scripted only when the row gives one, so the client's
    // default applies to the rest.
    if (opens)
        client.pages[Address] = page;
    if (status >= 0)
        client.statuses[Address] = status;
    if (!failure.isEmpty())
        client.failures[Address] = failure;
    FakeDesktopServices services;
    FetchOutcome outcome;
    // The returned string must equal the outcome's result.
    QCOMPARE(GetResultCount(QString::fromLatin1(Address), client, services, &outcome),
             expected.result);
    QCOMPARE(outcome, expected);
}

void TestResultCount::readBufferOffTheStack()
{
    // Fetches nest inside the events pumped by other fetches: each one's 10 KB must not pile up
    // on the stack.
    pthread_attr_t attributes;
    // pthread_getattr_np, a GNU extension, gives this thread's stack, from which the lowest
    // address and size are taken.
    QCOMPARE(pthread_getattr_np(pthread_self(), &attributes), 0);
    void* stack = nullptr;
    size_t size = 0;
    QCOMPARE(pthread_attr_getstack(&attributes, &stack, &size), 0);
    pthread_attr_destroy(&attributes);

    ScriptedHttpClient client;
    QCOMPARE(fetch(count("3"), {ReadSize}, &client), "3");
    // lastBuffer is the address the client was last asked to read into.
    const auto buffer = reinterpret_cast<quintptr>(client.lastBuffer);
    const auto low = reinterpret_cast<quintptr>(stack);
    QVERIFY(buffer != 0);
    // Passes only if the buffer lies outside the range from low to low+size.
    QVERIFY2(buffer < low || buffer >= low + size, "the read buffer is on the stack");
}

void TestResultCount::readsStopAtTheCount()
{
    ScriptedHttpClient client;
    // The count starts 5 bytes into the second read of a ten-read page, so exactly two reads are
    // made.
    QCOMPARE(fetch(withCountAt(ReadSize + 5, 10 * ReadSize), {ReadSize}, &client), "1,234");
    QCOMPARE(client.reads, 2);

    // A page without the count is read to its end, which takes one empty read more when its
    // length is a whole number of reads.
    ScriptedHttpClient whole;
    QCOMPARE(fetch(filler(2 * ReadSize), {ReadSize}, &whole), "Error");
    // Two full reads, then an empty read that shows the body has ended.
    QCOMPARE(whole.reads, 3);
    QCOMPARE(whole.openSessions, 0);
}

void TestResultCount::pumpsAndWaitPointer_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("log");

    const QString pump = "PumpEvents";
    // One pump before the open, and the wait pointer on only while the address opens. The rows pin
    // how many pumps follow, without asserting why.
    const QStringList open{pump, "SetWaitPointer 1", "SetWaitPointer 0"};
    QTest::newRow("fails to open") << false << QByteArray() << "" << open;
    QTest::newRow("count in the third read")
        << true << withCountAt(2 * ReadSize + 10, 4 * ReadSize) << "1,234"
        << open + QStringList{pump, pump, pump, pump};
    QTest::newRow("no count: a pump after every read")
        << true << filler(ReadSize + 10) << "Error" << open + QStringList{pump, pump, pump};
    QTest::newRow("count without its quote")
        << true << count("").chopped(2) << "Error" << open + QStringList{pump};
}

void TestResultCount::pumpsAndWaitPointer()
{
    QFETCH(bool, opens);
    QFETCH(QByteArray, page);
    QFETCH(QString, result);
    QFETCH(QStringList, log);

    ScriptedHttpClient client;
    if (opens)
        client.pages[Address] = page;
    FakeDesktopServices services;
    // The address opens under the wait pointer and with no event handled meanwhile.
    bool checkedOpen = false;
    // Runs at the moment of the open, so it sees the log exactly as it stood then.
    client.onOpen = [&](const QByteArray&) {
        QCOMPARE(services.log, QStringList({"PumpEvents", "SetWaitPointer 1"}));
        checkedOpen = true;
    };
    QCOMPARE(GetResultCount(QString::fromLatin1(Address), client, services), result);
    QVERIFY(checkedOpen);
    QCOMPARE(services.log, log);
    QCOMPARE(client.openSessions, 0);
}

void TestResultCount::nestedFetchLeavesOutcome()
{
    // A fetch started from the events of another (a tick, a second Execute) uses buffers of its
    // own: the interrupted fetch still finds its count, here one cut by a read boundary.
    ScriptedHttpClient client;
    // Both counts straddle a read boundary, the outer one 10 bytes before it and the inner one 20
    // bytes before it.
    client.pages["http://h/outer"] = withCountAt(ReadSize - 10, 3 * ReadSize, "5");
    client.pages["http://h/inner"] = withCountAt(ReadSize - 20, 2 * ReadSize, "77");
    FakeDesktopServices services;
    QString inner;
    bool started = false;
    services.onPump = [&] {
        // reads is shared by both fetches, and started makes sure the inner fetch begins only
        // once, after the outer fetch's first read.
        if (client.reads == 1 && !started) {
            started = true;
            inner = GetResultCount("http://h/inner", client, services);
        }
    };
    QCOMPARE(GetResultCount("http://h/outer", client, services), "5");
    QCOMPARE(inner, "77");
    // The outer fetch opens first, and the inner one opens while the outer one is still in
    // progress.
    QCOMPARE(client.opened, QList<QByteArray>({"http://h/outer", "http://h/inner"}));
    QCOMPARE(client.openSessions, 0);
}

void TestResultCount::shortPageAfterLongOne()
{
    // Were the short page read over what the long one left behind, it would say "12345".
    ScriptedHttpClient client;
    // The short page is the 24-byte marker, a quote and "1", which is 26 bytes. In the long page's
    // buffer, bytes 26 onward hold `2345";`, which would complete "12345".
    const QByteArray longPage = QByteArray(26, 'x') + "2345\";" + withCountAt(100, 2 * ReadSize);
    QCOMPARE(fetch(longPage, {ReadSize}, &client), "1,234");
    // The short page has no closing quote, so only a fresh read of it can give "Error".
    QCOMPARE(fetch("var searchResultTotal = \"1", {ReadSize}, &client), "Error");
}

void TestResultCount::todaysPage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<FetchOutcome>("expected");

    // A heading count with status 200 and no reason.
    const auto counted = [](const QString& count) { return FetchOutcome{count, 200, ""}; };
    const FetchOutcome noCount{"Error", 200, "no count on the page"};
    const FetchOutcome unreadable{"Error", 200, "the count was not readable"};
    const QByteArray head = "<html><head><title>radio for sale | eBay</title></head><body>";

    // Unlike the script marker, a heading count has its separators removed.
    QTest::newRow("heading early") << head + heading("1,234") + filler(50000) << counted("1234");
    // The heading is found 600 KB into the page; no read limit stops it.
    QTest::newRow("heading at 600 KB of 1 MB")
        << withHeadingAt(600 * 1024, 1024 * 1024, "17") << counted("17");
    // The noExactMatch page must give 0.
    QTest::newRow("no exact match, fewer words after") << noExactMatch() << counted("0");
    // A "+" after the number makes the count a lower bound, reported as "at least".
    QTest::newRow("at least") << head + heading("6,200", "+ results for radio")
                              << FetchOutcome{"6200", 200, "at least 6200"};
    QTest::newRow("plus inside the span")
        << heading("6,200+") << FetchOutcome{"6200", 200, "at least 6200"};
    QTest::newRow("German separators")
        << heading("1.234", " Ergebnisse f\xC3\xBCr radio") << counted("1234");
    QTest::newRow("blank") << heading("1 234") << counted("1234");
    QTest::newRow("no-break space") << heading("1\xC2\xA0"
                                               "234")
                                    << counted("1234");
    QTest::newRow("narrow no-break space") << heading("12\xE2\x80\xAF"
                                                      "345")
                                           << counted("12345");
    QTest::newRow("entity") << heading("1&nbsp;234") << counted("1234");
    QTest::newRow("apostrophe") << heading("1'234'567") << counted("1234567");
    QTest::newRow("plain digits") << heading("42") << counted("42");
    // A heading of any level with the class counts.
    QTest::newRow("heading of another level")
        << QByteArray("<h2 class=\"srp-controls__count-heading\">9 results</h2>") << counted("9");
    // The class may sit among others and after other attributes, with a line break and a span
    // before the number.
    QTest::newRow("class among others")
        << QByteArray("<h1 id=\"x\" class=\"srp-controls__count-heading bold\">\n  <span>3</span>"
                      " results</h1>")
        << counted("3");
    QTest::newRow("check page by title")
        << personCheck() << FetchOutcome{"Error", 200, PersonCheckReason};
    // When both are present the script count wins, whichever comes first; this row and the next
    // have them in opposite orders.
    QTest::newRow("both markers: the classic count")
        << heading("1,234") + filler(100) + count("987") << counted("987");
    QTest::newRow("classic marker first") << count("5") + heading("1,234") << counted("5");
    // Numbers outside the heading are ignored.
    QTest::newRow("number elsewhere, no heading")
        << head + "<p>1,234 results for radio</p><span class=\"BOLD\">77</span>" + filler(20000)
        << noCount;
    // The class name counts only on a heading element, not in a style sheet, in text or on a div.
    QTest::newRow("marker in a style sheet")
        << "<style>.srp-controls__count-heading{font-size:16px}</style>" + filler(300) << noCount;
    QTest::newRow("marker in a text")
        << QByteArray("<p>srp-controls__count-heading 12</p>") << noCount;
    QTest::newRow("marker in a div")
        << QByteArray("<div class=\"srp-controls__count-heading\">5</div>") << noCount;
    // A heading that has been found but does not start with a number is "not readable", not "no
    // count".
    QTest::newRow("words before the number")
        << QByteArray("<h1 class=\"srp-controls__count-heading\">results for iphone 13</h1>")
        << unreadable;
    QTest::newRow("number after the heading")
        << QByteArray("<h1 class=\"srp-controls__count-heading\"><span></span></h1>12 results")
        << unreadable;
    QTest::newRow("heading never ends")
        << QByteArray("<h1 class=\"srp-controls__count-heading\"><span>") + filler(5000)
        << unreadable;
    // A tag whose end lies 3000 bytes away is not taken as a heading.
    QTest::newRow("tag never ends") << QByteArray("<h1 class=\"srp-controls__count-heading ") +
                                           QByteArray(3000, 'x') + ">5</h1>"
                                    << noCount;
    // A false match does not end the search; the heading after it is still found.
    QTest::newRow("a later heading after a false one")
        << "<style>h1.srp-controls__count-heading{}</style>" + heading("8") << counted("8");
    // Sixteen digits are too long for a count.
    QTest::newRow("too long to be a count") << heading(QByteArray(16, '9')) << unreadable;
    // The check page's text appears only in the body, not in the title, so the count stands.
    QTest::newRow("check title only in the body")
        << head + heading("3") + QByteArray("<p>Pardon Our Interruption</p>") << counted("3");
}

void TestResultCount::todaysPage()
{
    QFETCH(QByteArray, page);
    QFETCH(FetchOutcome, expected);
    ScriptedHttpClient client;
    client.pages[Address] = page;
    client.statuses[Address] = 200;
    FakeDesktopServices services;
    FetchOutcome outcome;
    QCOMPARE(GetResultCount(QString::fromLatin1(Address), client, services, &outcome),
             expected.result);
    QCOMPARE(outcome, expected);
    // Every heading case must close its session.
    QCOMPARE(client.openSessions, 0);
}

void TestResultCount::headingBoundarySweep_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("atLeast");
    QTest::newRow("1,234") << QByteArray("1,234") << "1234" << false;
    // The "+" may follow the number outside its span, with tags in between.
    QTest::newRow("6,200+") << QByteArray("6,200</span>+<span>") << "6200" << true;
    QTest::newRow("entity separator") << QByteArray("1&nbsp;234") << "1234" << false;
    QTest::newRow("UTF-8 separator") << QByteArray("1\xE2\x80\xAF"
                                                   "234")
                                     << "1234" << false;
}

void TestResultCount::headingBoundarySweep()
{
    // Whatever read boundary cuts the heading, from its tag to its end, the count is the same.
    QFETCH(QByteArray, count);
    QFETCH(QString, result);
    QFETCH(bool, atLeast);
    const qsizetype length = heading(count).size();
    // From the heading lying wholly in the first read with two bytes to spare, to the heading
    // starting one byte into the second read.
    for (qsizetype at = ReadSize - length - 2; at <= ReadSize + 1; ++at) {
        ScriptedHttpClient client;
        client.pages[Address] = withHeadingAt(at, 3 * ReadSize, count);
        FakeDesktopServices services;
        FetchOutcome outcome;
        GetResultCount(QString::fromLatin1(Address), client, services, &outcome);
        QVERIFY2(outcome.result == result,
                 qPrintable(QStringLiteral("at %1: %2").arg(at).arg(outcome.result)));
        // isLowerBound reads the outcome, which must match the row's atLeast.
        QCOMPARE(isLowerBound(outcome), atLeast);
        QCOMPARE(client.openSessions, 0);
    }
}

void TestResultCount::readsStopAtTheHeading()
{
    // The heading ends in the read after the one it begins in: two reads, then no more.
    ScriptedHttpClient client;
    // The heading starts 30 bytes before the first boundary and ends in the second read, so 98
    // reads are never made.
    QCOMPARE(fetch(withHeadingAt(ReadSize - 30, 100 * ReadSize), {ReadSize}, &client), "1234");
    QCOMPARE(client.reads, 2);

    ScriptedHttpClient check;
    // The check page is recognised within the first read, so none of the 20 reads of filler after
    // it are made.
    QCOMPARE(fetch(personCheck() + filler(20 * ReadSize), {ReadSize}, &check), "Error");
    QCOMPARE(check.reads, 1);
}

QTEST_GUILESS_MAIN(TestResultCount)

#include "tst_resultcount.moc"
