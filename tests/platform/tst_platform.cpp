#include "rounding.h"
#include "timetext.h"
#include "twips.h"

#include <QTest>

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void dateTimeText_data();
    void dateTimeText();
    void twipsBecomePixels();
};

void TestPlatform::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5 down") << 2.5 << 2.0;
    QTest::newRow("3.5 up") << 3.5 << 4.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.4999") << 2.4999 << 2.0;
}

void TestPlatform::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(roundHalfEven(value), expected);
}

void TestPlatform::dateTimeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    const QDate day(2026, 12, 12);
    QTest::newRow("en_US afternoon")
        << "en_US" << QDateTime(day, QTime(15, 4, 5)) << "12/12/26 3:04:05 PM";
    QTest::newRow("de_DE evening")
        << "de_DE" << QDateTime(day, QTime(21, 0, 7)) << "12.12.26 21:00:07";
    QTest::newRow("midnight is the date alone")
        << "en_US" << QDateTime(day, QTime(0, 0, 0)) << "12/12/26";
    QTest::newRow("a second past midnight")
        << "de_DE" << QDateTime(day, QTime(0, 0, 1)) << "12.12.26 00:00:01";
}

void TestPlatform::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(localDateTimeText(when, QLocale(locale)), expected);
}

void TestPlatform::twipsBecomePixels()
{
    QCOMPARE(twipsRect(240, 480, 7935, 5535), QRect(16, 32, 529, 369));
    QCOMPARE(twipsToPixels(8325), 555);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
