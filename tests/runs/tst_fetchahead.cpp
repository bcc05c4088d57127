/*
 * Tests FetchAhead, which fetches planned searches ahead of their turns, and HostPauses, which
 * holds an origin back after a Retry-After answer or a person check. Each test builds a Searches
 * fixture of scripted pages, plans them with FetchAhead::plan, then takes each outcome in plan
 * order with take. The client's counters (opened, mostOpen, mostOpenToAHost, closedUnread,
 * openSessions, reads) show what was fetched, how many fetches were open at once and what was
 * stopped. A movable TestClock lets a test end a hold by moving time on. fetchPolitely and
 * file-backed HostPauses instances show that holds also apply to single fetches outside a run and
 * to later instances reading the same file.
 */
#include "runs/fetchahead.h"
#include "runs/hostpauses.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/fetchoutcomeprint.h"
#include "tests/support/pages.h"
#include "tests/support/scriptedhttpclient.h"

#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <sys/stat.h>

using namespace pages;

namespace {

// A clock the test moves: 13 December 2026, 14:03 UTC at first.
struct TestClock {
    // The starting time; tests move it on with addSecs to bring a hold to its end.
    QDateTime now{QDate(2026, 12, 13), QTime(14, 3), Qt::UTC};
    HostPauses::Now function()
    {
        // Captures this, not a copy of now, so HostPauses sees each later change to now; the
        // TestClock must outlive every HostPauses built on it.
        return [this] { return now; };
    }
};

// Searches on hosts a, b, c...: "a1" is http://a/1, each page counting its own name's number.
struct Searches {
    ScriptedHttpClient client;
    FakeDesktopServices services;
    TestClock clock;
    // Declared after clock on purpose: members are built in declaration order, and pauses takes
    // clock.function() when it is built.
    HostPauses pauses{clock.function()};
    // Each search's id is its index here, so ids run 0, 1, 2... in plan order.
    QList<FetchAhead::Search> planned;

    explicit Searches(const QStringList& names, int openTicks = 2)
    {
        // Lets the client open fetches before their turn; clientThatFetchesOneAtATime turns this
        // off.
        client.startsAhead = true;
        client.openTicks = openTicks;
        for (const QString& name : names) {
            const QByteArray address = this->address(name);
            client.pages[address] = count(name.mid(1).toLatin1());
            client.statuses[address] = 200;
            // With names("a", 3) + names("b", 3) the ids are a1=0, a2=1, a3=2, b1=3, b2=4, b3=5;
            // droppedSearchStopsItsFetch relies on id 4 being b2.
            planned.append({FetchAhead::Id(planned.size()), address});
        }
    }
    static QByteArray address(const QString& name)
    {
        return "http://" + name.left(1).toLatin1() + "/" + name.mid(1).toLatin1();
    }
};

// names("a", 3, 2) gives a2, a3, a4.
QStringList names(const QString& host, int count, int from = 1)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list << host + QString::number(i);
    return list;
}

} // namespace

class TestFetchAhead : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists, so every QStandardPaths lookup in the tests goes
    // to test locations.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void initTestCase();
    void turnsTakeTheirOwnOutcomes();
    void limits_data();
    void limits();
    void firstFetchOfAHostGoesAlone();
    void droppedSearchStopsItsFetch();
    void changedAddressIsFetchedAtItsTurn();
    void clientThatFetchesOneAtATime();
    void retryAfterHoldsTheHostBack_data();
    void retryAfterHoldsTheHostBack();
    void holdIsPerOrigin();
    void personCheckHoldsTheOrigin_data();
    void personCheckHoldsTheOrigin();
    void keptHolds();
    void waitUntil_data();
    void waitUntil();
};

void TestFetchAhead::initTestCase()
{
    // The times in the reasons are local: UTC here, in a 24-hour locale.
    qputenv("TZ", "UTC");
    // qputenv alone does not change the C library's time zone; tzset makes it reread TZ.
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Ten searches on two hosts: each take must return the outcome of its own page, never a
// neighbour's.
void TestFetchAhead::turnsTakeTheirOwnOutcomes()
{
    Searches s(names("a", 5) + names("b", 5));
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);
    for (const FetchAhead::Search& search : s.planned) {
        const FetchOutcome outcome = ahead.take(search.id, search.address, s.services);
        // A fetched page's outcome is its result, status 200 and an empty reason.
        QCOMPARE(outcome, (FetchOutcome{search.address.mid(9), 200, ""}));
    }
    // Every page fetched once, and more than one at a time.
    QCOMPARE(s.client.opened.size(), s.planned.size());
    // The message shows the count that was reached if the check fails.
    QVERIFY2(s.client.mostOpen > 1, qPrintable(QString::number(s.client.mostOpen)));
    // No session may outlive the run, and nothing may be left under way once every turn is taken.
    QCOMPARE(s.client.openSessions, 0);
    QCOMPARE(ahead.inFlight(), 0);
}

// Each row gives the most fetches open at once overall and to one host that the run must reach
// exactly.
void TestFetchAhead::limits_data()
{
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<int>("mostOpen");
    QTest::addColumn<int>("mostOpenToAHost");
    // Twelve searches on one host reach 4 open at once, which is also the whole count.
    QTest::newRow("one host") << names("a", 12) << 4 << 4;
    // Three hosts reach 8 at once with at most 4 each, whether planned host by host or
    // interleaved.
    QTest::newRow("three hosts") << names("a", 6) + names("b", 6) + names("c", 6) << 8 << 4;
    QTest::newRow("three hosts in turn")
        << QStringList{"a1", "b1", "c1", "a2", "b2", "c2", "a3", "b3", "c3", "a4", "b4", "c4"} << 8
        << 4;
}

void TestFetchAhead::limits()
{
    QFETCH(QStringList, searches);
    QFETCH(int, mostOpen);
    QFETCH(int, mostOpenToAHost);
    // Five ticks per fetch keep enough fetches open together for the limits to be reached.
    Searches s(searches, 5);
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);
    for (const FetchAhead::Search& search : s.planned)
        QCOMPARE(ahead.take(search.id, search.address, s.services).result,
                 QString::fromLatin1(search.address.mid(9)));
    QCOMPARE(s.client.mostOpen, mostOpen);
    QCOMPARE(s.client.mostOpenToAHost, mostOpenToAHost);
}

void TestFetchAhead::firstFetchOfAHostGoesAlone()
{
    // So that the next ones can share its connection.
    Searches s(names("a", 4), 3);
    QList<int> openAt;
    int firstOpened = -1;
    // Records the client tick of each open, in order.
    s.client.onOpen = [&](const QByteArray& address) {
        openAt << s.client.ticks;
        if (address != Searches::address("a1") && firstOpened < 0)
            firstOpened = s.client.ticks;
    };
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);
    // Straight after plan only a1 is opened; the other fetches to host a wait for it.
    QCOMPARE(s.client.opened, QList<QByteArray>{Searches::address("a1")});
    for (const FetchAhead::Search& search : s.planned)
        ahead.take(search.id, search.address, s.services);
    QCOMPARE(openAt.size(), 4);
    // With three ticks per fetch, the second open comes no sooner than when a1 has finished.
    QVERIFY2(openAt[1] >= openAt[0] + 3, qPrintable(QString::number(openAt[1])));
    // Then the others together.
    QCOMPARE(openAt[2], openAt[1]);
    QCOMPARE(openAt[3], openAt[1]);
}

void TestFetchAhead::droppedSearchStopsItsFetch()
{
    // Ids: a1..a3 are 0..2, b1..b3 are 3..5, so id 4 is b2.
    Searches s(names("a", 3) + names("b", 3), 4);
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);
    // Once b2 is under way.
    QVERIFY(QTest::qWaitFor([&] {
        s.client.poll();
        return s.client.opened.contains(Searches::address("b2"));
    }));
    // Read count before the drop, to show that the other fetches are still read afterwards.
    const int reads = s.client.reads;
    // Dropping id 4 must close b2's fetch at once, unread.
    ahead.drop(4);
    QCOMPARE(s.client.closedUnread, QList<QByteArray>{Searches::address("b2")});
    for (const FetchAhead::Search& search : s.planned) {
        if (search.id != 4)
            QCOMPARE(ahead.take(search.id, search.address, s.services).result,
                     QString::fromLatin1(search.address.mid(9)));
    }
    QVERIFY(s.client.reads > reads);
    // The dropped fetch is not opened a second time.
    QCOMPARE(s.client.opened.count(Searches::address("b2")), 1);
    QCOMPARE(s.client.openSessions, 0);
}

void TestFetchAhead::changedAddressIsFetchedAtItsTurn()
{
    // Zero open ticks: each fetch answers at once.
    Searches s(names("a", 2), 0);
    const QByteArray changed = Searches::address("a7");
    // a7 is served but not planned; only the turn of id 1 asks for it.
    s.client.pages[changed] = count("7");
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);
    QCOMPARE(ahead.take(0, s.planned[0].address, s.services).result, "1");
    // The fetch ahead of a2 is not the turn's: a7 is fetched now.
    QCOMPARE(ahead.take(1, changed, s.services).result, "7");
    QCOMPARE(s.client.opened.last(), changed);
    QCOMPARE(s.client.openSessions, 0);
}

void TestFetchAhead::clientThatFetchesOneAtATime()
{
    Searches s(names("a", 3) + names("b", 2));
    s.client.startsAhead = false;
    QList<qsizetype> openedAtOpen;
    // Records how many fetches had been opened at each open.
    s.client.onOpen = [&](const QByteArray&) { openedAtOpen << s.client.opened.size(); };
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);
    // With startsAhead off, plan opens nothing.
    QVERIFY(s.client.opened.isEmpty());
    for (const FetchAhead::Search& search : s.planned) {
        QCOMPARE(ahead.take(search.id, search.address, s.services).result,
                 QString::fromLatin1(search.address.mid(9)));
        // Each turn opens its own address, in plan order.
        QCOMPARE(s.client.opened.last(), search.address);
    }
    QCOMPARE(s.client.mostOpen, 1);
    // Each turn with the pumps and the wait pointer of a fetch: one open each.
    QCOMPARE(s.services.waitPointer.size(), 2 * s.planned.size());
}

// Retry-After given as seconds or as an HTTP date; both come to 14:05 from the clock's 14:03.
void TestFetchAhead::retryAfterHoldsTheHostBack_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("count"); // on the page that asked; empty for none
    QTest::newRow("429, seconds") << QByteArray("120") << 429 << QByteArray();
    // 14:05 GMT is 120 seconds after the clock's start.
    QTest::newRow("503, a date") << QByteArray("Sun, 13 Dec 2026 14:05:00 GMT") << 503
                                 << QByteArray();
    // The count is the asking search's alone: the others were never fetched.
    QTest::newRow("503 with a count on its page") << QByteArray("120") << 503 << QByteArray("77");
}

void TestFetchAhead::retryAfterHoldsTheHostBack()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, count);
    // a1..a6 then b1, b2, three ticks per fetch; a2 is the page that asks to wait.
    Searches s(names("a", 6) + names("b", 2), 3);
    const QByteArray asking = Searches::address("a2");
    // The page is filler alone or filler with a count, so its result is either "Error" or the
    // count.
    s.client.pages[asking] = count.isEmpty() ? filler(500) : filler(500) + pages::count(count);
    s.client.statuses[asking] = status;
    s.client.retryAfters[asking] = retryAfter;
    // a3 to a5 are still under way when a2's answer asks to wait; a6 has not started.
    for (const char* name : {"a3", "a4", "a5"})
        s.client.openTicksOf[Searches::address(name)] = 20;
    // The outcome every held search gets: result "Error", the asking status, and a reason ending
    // with the local wait-until time in 24-hour form.
    const FetchOutcome held{
        "Error", status,
        (status == 429 ? "HTTP 429 Too Many Requests" : "HTTP 503 Service Unavailable") +
            QStringLiteral(", the site asked to wait until 14:05")};
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);

    QList<FetchOutcome> outcomes;
    for (const FetchAhead::Search& search : s.planned)
        outcomes << ahead.take(search.id, search.address, s.services);
    QCOMPARE(outcomes[0].result, "1");
    // The asking page keeps its own count as its result when it carries one, with the same status
    // and reason.
    QCOMPARE(outcomes[1], FetchOutcome({count.isEmpty() ? "Error" : QString::fromLatin1(count),
                                        status, held.reason}));
    // The rest of the host gets the answer that asked: its fetches under way stop at once, and
    // the next ones are not asked for. The other host goes on.
    for (int i = 2; i < 6; ++i)
        QCOMPARE(outcomes[i], held);
    QCOMPARE(outcomes[6].result, "1");
    QCOMPARE(outcomes[7].result, "2");
    QCOMPARE(s.client.closedUnread,
             QList<QByteArray>(
                 {Searches::address("a3"), Searches::address("a4"), Searches::address("a5")}));
    // a6 had not started when the answer came, and it is never asked for.
    QVERIFY(!s.client.opened.contains(Searches::address("a6")));
    // A fetch outside the run too, until the time has come.
    QCOMPARE(fetchPolitely(Searches::address("a1"), s.client, s.pauses, s.services), held);
    // Exactly 120 seconds on, the clock reaches the wait-until time and the fetch goes ahead.
    s.clock.now = s.clock.now.addSecs(120);
    QCOMPARE(fetchPolitely(Searches::address("a1"), s.client, s.pauses, s.services).result, "1");
}

void TestFetchAhead::holdIsPerOrigin()
{
    // http://a/ asks to wait: its other searches are held, those of another port or scheme of
    // the same host are fetched.
    Searches s({}, 2);
    const QList<QByteArray> addresses = {"http://a/1", "http://a/2", "http://A:80/3",
                                         "http://a:8080/4", "https://a/5"};
    for (const QByteArray& address : addresses) {
        s.client.pages[address] = count("7");
        s.client.statuses[address] = 200;
        s.planned.append({FetchAhead::Id(s.planned.size()), address});
    }
    s.client.statuses["http://a/1"] = 503;
    s.client.retryAfters["http://a/1"] = "120";
    // Still under way when the first answer asks to wait.
    for (const QByteArray& address : addresses.mid(1))
        s.client.openTicksOf[address] = 20;
    FetchAhead ahead(s.client, s.pauses);
    ahead.plan(s.planned);

    QStringList results;
    for (const FetchAhead::Search& search : s.planned)
        results << ahead.take(search.id, search.address, s.services).result;
    // The asking page still yields its own result "7"; only a/2 and A:80/3, of the same origin,
    // are held.
    QCOMPARE(results, (QStringList{"7", "Error", "Error", "7", "7"}));
    QCOMPARE(HostPauses::originOf("http://A:80/3"), "http://a:80");
    // An https origin without a port gets 443.
    QCOMPARE(HostPauses::originOf("https://a/5"), "https://a:443");
}

void TestFetchAhead::personCheckHoldsTheOrigin_data()
{
    QTest::addColumn<QByteArray>("finalAddress"); // where the fetch of http://a/2 ended
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QList<QByteArray>>("heldToo"); // besides http://a/...
    QTest::addColumn<QList<QByteArray>>("notHeld");
    const QList<QByteArray> others{"https://a:8443/9", "http://c/1"};
    QTest::newRow("check page by its title") << QByteArray() << personCheck() << QList<QByteArray>{}
                                             << others + QList<QByteArray>{"https://a/9"};
    // The site's move to https is Tavrin's too: that origin is the one asked from now on.
    QTest::newRow("sent on to the challenge over https")
        << QByteArray("https://a/splashui/challenge?ap=1&appName=orch") << filler(500)
        << QList<QByteArray>{"https://a/9"} << others;
    // The check page's own origin is not the one that asked.
    QTest::newRow("sent on to the captcha of another host")
        << QByteArray("https://c/splashui/captcha?ap=1") << filler(500) << QList<QByteArray>{}
        << others + QList<QByteArray>{"https://a/9", "https://c/2"};
}

void TestFetchAhead::personCheckHoldsTheOrigin()
{
    QFETCH(QByteArray, finalAddress);
    QFETCH(QByteArray, page);
    QFETCH(QList<QByteArray>, heldToo);
    QFETCH(QList<QByteArray>, notHeld);
    // The temporary folder holds the holds file, so each run starts with none.
    QTemporaryDir dir;
    const QString file = dir.filePath("cache/Tavrin/holds.txt");
    Searches s(names("a", 4) + names("b", 2), 3);
    // Replaces the fixture's pauses with one that writes its holds to the file.
    HostPauses pauses(s.clock.function(), file);
    const QByteArray asking = Searches::address("a2");
    s.client.pages[asking] = page;
    if (!finalAddress.isEmpty())
        s.client.finalAddresses[asking] = finalAddress;
    for (const QByteArray& address : heldToo + notHeld) {
        s.client.pages[address] = count("5");
        s.client.statuses[address] = 200;
    }
    // a3 and a4 are still under way when a2's answer comes back.
    for (const char* name : {"a3", "a4"})
        s.client.openTicksOf[Searches::address(name)] = 20;
    FetchAhead ahead(s.client, pauses);
    ahead.plan(s.planned);
    QList<FetchOutcome> outcomes;
    for (const FetchAhead::Search& search : s.planned)
        outcomes << ahead.take(search.id, search.address, s.services);

    // A person check gives status 200 with PersonCheckReason.
    const FetchOutcome held{"Error", 200, PersonCheckReason};
    QCOMPARE(outcomes[0].result, "1");
    // a2, the one asking, and a3, a4 under way are all held.
    QCOMPARE(outcomes[1], held);
    QCOMPARE(outcomes[2], held);
    QCOMPARE(outcomes[3], held);
    // b1 and b2 are on another host and go on.
    QCOMPARE(outcomes[4].result, "1");
    QCOMPARE(outcomes[5].result, "2");
    QCOMPARE(s.client.closedUnread,
             (QList<QByteArray>{Searches::address("a3"), Searches::address("a4")}));

    // The hold outlasts the program: a new one on the same file asks nothing for 30 minutes.
    s.clock.now = s.clock.now.addSecs(HostPauses::CheckHold - 1);
    HostPauses later(s.clock.function(), file);
    // Fetches opened so far, so that the check on the next lines shows that no held address is
    // asked for.
    const qsizetype asked = s.client.opened.size();
    QCOMPARE(fetchPolitely(Searches::address("a1"), s.client, later, s.services), held);
    for (const QByteArray& address : heldToo)
        QCOMPARE(fetchPolitely(address, s.client, later, s.services), held);
    QCOMPARE(s.client.opened.size(), asked);
    for (const QByteArray& address : notHeld)
        QCOMPARE(fetchPolitely(address, s.client, later, s.services).result, "5");
    // At exactly CheckHold seconds the hold has ended.
    s.clock.now = s.clock.now.addSecs(1);
    QCOMPARE(fetchPolitely(Searches::address("a1"), s.client, later, s.services).result, "1");
}

void TestFetchAhead::keptHolds()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("holds.txt");
    TestClock clock;
    // Truncates, so each call replaces the file's whole content.
    const auto write = [&](const QByteArray& bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const FetchOutcome held{"Error", 200, PersonCheckReason};

    // A pipe in the file's place is not read, nor waited on.
    QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    QVERIFY(!HostPauses(clock.function(), file).heldBack("https://a/1"));
    QVERIFY(QFile::remove(file));

    // Lines it can't read are passed over; a hold is never longer than 30 minutes from now.
    write("garbage\n"
          "https://a:443 2026-12-20T00:00:00Z 200\n"
          "https://b:443 not-a-date 200\n"
          "https://c:443 2026-12-13T14:00:00Z 200\n"
          "d:443 2026-12-13T14:20:00Z 200\n"
          "https://e:443 2026-12-13T14:20:00Z -\n");
    HostPauses pauses(clock.function(), file);
    // a is held even though its written date is days away, because the hold is capped.
    QCOMPARE(pauses.heldBack("https://a/1"), held);
    QVERIFY(!pauses.heldBack("https://b/1"));
    QVERIFY(!pauses.heldBack("https://c/1")); // gone by
    // The "-" status reads as an empty optional.
    QCOMPARE(pauses.heldBack("https://e/1"),
             (FetchOutcome{"Error", std::nullopt, PersonCheckReason}));
    // CheckHold seconds later a's capped hold has ended, which shows the cap.
    clock.now = clock.now.addSecs(HostPauses::CheckHold);
    QVERIFY(!pauses.heldBack("https://a/1"));

    // Another Tavrin's hold, written while this one runs, is heard at the next fetch.
    HostPauses other(clock.function(), file);
    other.note("https://f/1", held, {});
    // pauses rereads the file at this heldBack and finds f's hold, written after pauses was built.
    QCOMPARE(pauses.heldBack("https://f/2"), held);
    // A watcher's own hold does not take away another's.
    pauses.note("https://g/1", held, {});
    QCOMPARE(HostPauses(clock.function(), file).heldBack("https://f/2"), held);
    QCOMPARE(HostPauses(clock.function(), file).heldBack("https://g/2"), held);
}

// Each row gives the seconds from the clock's 14:03 until the wait ends, capped at 3600; zero,
// past, negative, wordy or empty values give no wait.
void TestFetchAhead::waitUntil_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("seconds"); // -1: no wait
    QTest::newRow("seconds") << QByteArray("120") << 120;
    QTest::newRow("seconds with blanks") << QByteArray(" 5 ") << 5;
    QTest::newRow("no seconds") << QByteArray("0") << -1;
    // 7200 seconds is capped to 3600.
    QTest::newRow("two hours") << QByteArray("7200") << 3600;
    // A number too large for any integer type is still capped to 3600, not rejected.
    QTest::newRow("a huge number") << QByteArray("99999999999999999999") << 3600;
    QTest::newRow("a date") << QByteArray("Sun, 13 Dec 2026 14:05:00 GMT") << 120;
    // The date in the three HTTP-date forms all give 14:05.
    QTest::newRow("an old-style date") << QByteArray("Sunday, 13-Dec-26 14:05:00 GMT") << 120;
    QTest::newRow("a C date") << QByteArray("Sun Dec 13 14:05:00 2026") << 120;
    // 17:03 is three hours on, capped to 3600.
    QTest::newRow("a date three hours on") << QByteArray("Sun, 13 Dec 2026 17:03:00 GMT") << 3600;
    QTest::newRow("a date gone by") << QByteArray("Sun, 13 Dec 2026 14:00:00 GMT") << -1;
    QTest::newRow("words") << QByteArray("soon") << -1;
    QTest::newRow("a negative number") << QByteArray("-5") << -1;
    QTest::newRow("nothing") << QByteArray() << -1;
}

void TestFetchAhead::waitUntil()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, seconds);
    // The same start as TestClock.
    const QDateTime now(QDate(2026, 12, 13), QTime(14, 3), Qt::UTC);
    const std::optional<QDateTime> until = HostPauses::waitUntil(retryAfter, now);
    QCOMPARE(until.has_value(), seconds >= 0);
    if (until)
        QCOMPARE(now.secsTo(*until), seconds);
}

// Runs initMain before the test object is built.
QTEST_GUILESS_MAIN(TestFetchAhead)

#include "tst_fetchahead.moc"
