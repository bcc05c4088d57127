// The main window's list model: what its cells say to a screen reader besides their text.
#include "list/searchlistmodel.h"

#include <QAbstractItemModelTester>
#include <QStandardPaths>
#include <QTest>

namespace {

SavedSearch search(const QString& name, const QString& result)
{
    return {name, QStringLiteral("13/12/26 01:15"), result, QStringLiteral("http://a.test/") + name,
            RowIcon::Plain};
}

} // namespace

class TestSearchListModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void descriptionIsTheToolTip_data();
    void descriptionIsTheToolTip();
    void emptyResultReadsNoResult_data();
    void emptyResultReadsNoResult();
    void rolesKeepTheModelSound();
};

void TestSearchListModel::descriptionIsTheToolTip_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("description");
    const QString fresh = QStringLiteral("3 new since you looked (15 in all, seen 12 Dec 14:05)\n"
                                         "13/12/26 01:15  15 (1 run)");
    QTest::newRow("new since you looked") << true << fresh << fresh;
    const QString failed = QStringLiteral("13/12/26 01:15  connection refused (2 runs)");
    QTest::newRow("why a run failed") << true << failed << failed;
    QTest::newRow("no history") << true << QString() << QString();
    QTest::newRow("no source") << false << QString() << QString();
    // As long as the tooltip, and cut where the tooltip is cut.
    const QString huge(5'000'000, u'x');
    QTest::newRow("5 MB") << true << huge << SearchListModel::shownText(huge);
}

// Every cell of a row describes itself by what its tooltip says, the source asked anew each time.
void TestSearchListModel::descriptionIsTheToolTip()
{
    QFETCH(bool, withSource);
    QFETCH(QString, toolTip);
    QFETCH(QString, description);
    SearchListModel model;
    model.appendRows({search(QStringLiteral("Lamps"), QStringLiteral("15")),
                      search(QStringLiteral("Radios"), QStringLiteral("17"))});
    QStringList asked;
    if (withSource)
        model.setToolTipSource([&](const SavedSearch& row) {
            asked << row.name;
            return row.name == u"Lamps" ? toolTip : QString();
        });
    for (int column = 0; column < SearchListModel::ColumnCount; ++column) {
        const QModelIndex cell = model.index(0, column);
        QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), description);
        QCOMPARE(cell.data(Qt::AccessibleDescriptionRole), cell.data(Qt::ToolTipRole));
        QVERIFY(!model.index(1, column).data(Qt::AccessibleDescriptionRole).isValid());
    }
    if (withSource)
        QVERIFY(asked.contains(QStringLiteral("Lamps")));
}

void TestSearchListModel::emptyResultReadsNoResult_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("read");
    QTest::newRow("empty") << QString() << "no result";
    QTest::newRow("a count") << "17"
                             << "";
    QTest::newRow("Error") << "Error"
                           << "";
    QTest::newRow("too many") << "+++"
                              << "";
    // One blank is a text the page gave, shown as it is.
    QTest::newRow("a blank") << " "
                             << "";
}

// An empty result cell has a name of its own; a cell with text is read by its text, and the other
// columns are never renamed.
void TestSearchListModel::emptyResultReadsNoResult()
{
    QFETCH(QString, result);
    QFETCH(QString, read);
    SearchListModel model;
    model.append({QString(), QString(), result, QStringLiteral("http://a.test/"), RowIcon::Plain});
    const QModelIndex cell = model.index(0, SearchListModel::ResultColumn);
    QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), read);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), result);
    QVERIFY(!model.index(0, SearchListModel::NameColumn).data(Qt::AccessibleTextRole).isValid());
    QVERIFY(
        !model.index(0, SearchListModel::LastSearchColumn).data(Qt::AccessibleTextRole).isValid());

    // A run that brings a result names the cell by it again.
    model.replaceRow(0, search(QStringLiteral("Lamps"), QStringLiteral("3")));
    QVERIFY(!cell.data(Qt::AccessibleTextRole).isValid());
}

void TestSearchListModel::rolesKeepTheModelSound()
{
    SearchListModel model;
    model.setToolTipSource([](const SavedSearch& row) { return row.name; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendRows({search(QStringLiteral("a"), QString()), search(QStringLiteral("b"), "1")});
    model.replaceRow(1, search(QStringLiteral("b"), QString()));
    model.removeRowAt(0);
}

QTEST_MAIN(TestSearchListModel)
#include "tst_searchlistmodel.moc"
