// Counts in texts: the singular for one alone, the count written as the locale writes it.
#include "runs/counttext.h"

#include <QTest>

// Checks counttext::counted's choice of singular or plural and the locale formatting of the count,
// and that takesSingular makes the same choice.
class TestCountText : public QObject {
    Q_OBJECT

private slots:
    void counted_data();
    void counted();
};

// Only 1 and -1 take the singular; 0, fractions such as 0.5 and 1.5, 1.000001 and every other
// whole number take the plural.
void TestCountText::counted_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("locale"); // "" for the default
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << ""
                       << "0 items found";
    QTest::newRow("1") << 1.0 << ""
                       << "1 item found";
    QTest::newRow("2") << 2.0 << ""
                       << "2 items found";
    QTest::newRow("11") << 11.0 << ""
                        << "11 items found";
    QTest::newRow("21: English has no second singular") << 21.0 << ""
                                                        << "21 items found";
    QTest::newRow("101") << 101.0 << ""
                         << "101 items found";
    QTest::newRow("-1") << -1.0 << ""
                        << "-1 item found";
    QTest::newRow("-2") << -2.0 << ""
                        << "-2 items found";
    QTest::newRow("a half") << 0.5 << ""
                            << "0.5 items found";
    QTest::newRow("one and a half") << 1.5 << ""
                                    << "1.5 items found";
    QTest::newRow("just over one") << 1.000001 << ""
                                   << "1.000001 items found";
    // Without a locale no group separators are written; en_US groups with commas and de_DE with
    // dots.
    QTest::newRow("many, plain digits") << 1234567.0 << ""
                                        << "1234567 items found";
    QTest::newRow("many, en_US") << 1234567.0 << "en_US"
                                 << "1,234,567 items found";
    QTest::newRow("many, de_DE") << 1234567.0 << "de_DE"
                                 << "1.234.567 items found";
    QTest::newRow("1, de_DE") << 1.0 << "de_DE"
                              << "1 item found";
    // A count past the range of exact whole digits is written in exponent form.
    QTest::newRow("beyond whole digits") << 1e20 << ""
                                         << "1e+20 items found";
}

void TestCountText::counted()
{
    QFETCH(double, count);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    const QString one = QStringLiteral("%1 item found");
    const QString many = QStringLiteral("%1 items found");
    // An empty locale picks the overload without a QLocale argument.
    QCOMPARE(locale.isEmpty() ? counttext::counted(count, one, many)
                              : counttext::counted(count, one, many, QLocale(locale)),
             text);
    // "items found" does not contain "item found", so this is true exactly for the singular rows.
    QCOMPARE(counttext::takesSingular(count), text.contains(u"item found"));
}

QTEST_MAIN(TestCountText)
#include "tst_counttext.moc"
