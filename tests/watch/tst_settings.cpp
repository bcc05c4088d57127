// The settings file read through its one table: each key's default when absent, what an odd
// stored text comes to, and what the program writes reading back as itself.
#include "tests/support/fakedesktopservices.h"
#include "watch/settings.h"

#include <QTest>

// Needed for these enums to serve as QTest data columns and fetched values.
Q_DECLARE_METATYPE(history::AlertOn)
Q_DECLARE_METATYPE(AddressForm)

namespace {

// The services with the key stored as the text given; a null text leaves it absent.
template <class T> T readStored(const settings::Key<T>& key, const QString& stored)
{
    // A fresh set of services per call, so no row sees a value stored by another.
    FakeDesktopServices services;
    // A null text leaves the key absent, while "" stores an empty text, so the "absent" and
    // "empty" rows test different paths.
    if (!stored.isNull())
        services.settings.insert(
            QStringLiteral("Tavrin/%1/%2").arg(QLatin1String(key.section), QLatin1String(key.name)),
            stored);
    // The key path built above must match the one settings::read uses, or every row would read the
    // default.
    return settings::read(services, key);
}

// What a value written through the table reads back as, and the text it was stored as.
template <class T> std::pair<T, QString> writtenAndRead(const settings::Key<T>& key, const T& value)
{
    FakeDesktopServices services;
    // The second value is the raw stored text, which writtenAsBefore pins.
    settings::write(services, key, value);
    return {settings::read(services, key),
            services.settings.value(QStringLiteral("Tavrin/%1/%2")
                                        .arg(QLatin1String(key.section), QLatin1String(key.name)))};
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void timer_data();
    void timer();
    void alertOn_data();
    void alertOn();
    void switches_data();
    void switches();
    void addressForm_data();
    void addressForm();
    void userAgent_data();
    void userAgent();
    void writtenAsBefore();
};

void TestSettings::timer_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("minutes");
    // Blanks are trimmed; anything but a whole number of 0 or more reads as 0 (off). "99999999999"
    // exceeds the int maximum 2147483647, so it is off too.
    QTest::newRow("absent: off") << QString() << 0;
    QTest::newRow("15") << "15" << 15;
    QTest::newRow("blanks around") << " 7 " << 7;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("negative: off") << "-3" << 0;
    QTest::newRow("a fraction: off") << "2.5" << 0;
    QTest::newRow("a word: off") << "ten" << 0;
    QTest::newRow("beyond a whole number: off") << "99999999999" << 0;
    QTest::newRow("empty: off") << "" << 0;
}

void TestSettings::timer()
{
    QFETCH(QString, stored);
    QFETCH(int, minutes);
    QCOMPARE(readStored(settings::Timer, stored), minutes);
}

void TestSettings::alertOn_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<history::AlertOn>("rule");
    using history::AlertOn;
    QTest::newRow("absent") << QString() << AlertOn::Found;
    QTest::newRow("found") << "found" << AlertOn::Found;
    QTest::newRow("new") << "new" << AlertOn::New;
    QTest::newRow("New with blanks") << " New " << AlertOn::New;
    // Surrounding blanks and the first letter's case don't matter, but any other text reads as the
    // default Found.
    QTest::newRow("a misspelling keeps the rule of old") << "newer" << AlertOn::Found;
    QTest::newRow("a number") << "1" << AlertOn::Found;
}

void TestSettings::alertOn()
{
    QFETCH(QString, stored);
    QFETCH(history::AlertOn, rule);
    QCOMPARE(readStored(settings::AlertOn, stored), rule);
    // What the program writes reads back as itself.
    QCOMPARE(writtenAndRead(settings::AlertOn, rule).first, rule);
}

void TestSettings::switches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("closeToTray");
    // Notifications are on unless turned off by a 0; closing to the tray is off unless turned on
    // by a whole number other than 0.
    QTest::newRow("absent") << QString() << true << false;
    // Notify is off only for a 0 after trimming. CloseToTray is on for any other whole number,
    // including 2 and -1. Words and empty text keep each key's default.
    QTest::newRow("0") << "0" << false << false;
    QTest::newRow("0 with blanks") << " 0 " << false << false;
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("2") << "2" << true << true;
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("a word") << "yes" << true << false;
    QTest::newRow("empty") << "" << true << false;
}

void TestSettings::switches()
{
    QFETCH(QString, stored);
    QFETCH(bool, notify);
    QFETCH(bool, closeToTray);
    QCOMPARE(readStored(settings::Notify, stored), notify);
    // The same stored text goes to both keys, so each row checks both rules.
    QCOMPARE(readStored(settings::CloseToTray, stored), closeToTray);
}

void TestSettings::addressForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<AddressForm>("form");
    QTest::newRow("absent") << QString() << AddressForm::Today;
    QTest::newRow("today") << "today" << AddressForm::Today;
    QTest::newRow("classic") << "classic" << AddressForm::Classic;
    QTest::newRow("Classic with blanks") << " Classic " << AddressForm::Classic;
    // Unrecognised text falls back to Today.
    QTest::newRow("anything else") << "old" << AddressForm::Today;
}

void TestSettings::addressForm()
{
    QFETCH(QString, stored);
    QFETCH(AddressForm, form);
    QCOMPARE(readStored(settings::AddressForm, stored), form);
    QCOMPARE(writtenAndRead(settings::AddressForm, form).first, form);
}

void TestSettings::userAgent_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("agent");
    // An empty result means the setting supplies no agent of its own.
    QTest::newRow("absent: the built-in one") << QString() << "";
    QTest::newRow("a name") << "Watcher/1.0 (me@example.org)"
                            << "Watcher/1.0 (me@example.org)";
    QTest::newRow("blanks around") << "  Watcher/1.0 "
                                   << "Watcher/1.0";
    // A stored text holding CR LF reads as empty, so it cannot add a further header line to
    // requests.
    QTest::newRow("a line break: the built-in one") << "Watcher\r\nX-Evil: 1"
                                                    << "";
}

void TestSettings::userAgent()
{
    QFETCH(QString, stored);
    QFETCH(QString, agent);
    QCOMPARE(readStored(settings::UserAgent, stored), agent);
}

void TestSettings::writtenAsBefore()
{
    // The texts every earlier Tavrin wrote and reads.
    QCOMPARE(writtenAndRead(settings::Timer, 5), std::make_pair(5, QStringLiteral("5")));
    // Pins the stored texts: rules as lower-case words, switches as "0" and "1", so earlier files
    // keep reading the same.
    QCOMPARE(writtenAndRead(settings::AlertOn, history::AlertOn::New),
             std::make_pair(history::AlertOn::New, QStringLiteral("new")));
    QCOMPARE(writtenAndRead(settings::AlertOn, history::AlertOn::Found),
             std::make_pair(history::AlertOn::Found, QStringLiteral("found")));
    QCOMPARE(writtenAndRead(settings::Notify, false), std::make_pair(false, QStringLiteral("0")));
    QCOMPARE(writtenAndRead(settings::CloseToTray, true),
             std::make_pair(true, QStringLiteral("1")));
}

// Builds main(), which runs the slots in declaration order, each data function before its test.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
