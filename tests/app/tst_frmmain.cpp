// Mouse input goes through the window, as the pointer of a real display would deliver it.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/desktoppresence.h"
#include "app/frmmain.h"
#include "app/mgetrandomlabel.h"
#include "app/mweblink.h"
#include "artwork/artwork.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/mainwindowfixture.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <memory>

namespace {

// The WindowText palette colour is what the hover tests compare with kBlue and kRed.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// The colours of a link at rest and under the pointer.
const QColor kBlue(0, 0, 0xFF), kRed(0xFF, 0, 0);

// An empty main window, shown, and its two links.
struct Links : Fixture {
    QLabel* promo;
    QLabel* help;
    // Shows the window so pointer moves reach it, then looks up the promotional link as Label1 and
    // the help link as Label3.
    Links()
    {
        open().show();
        promo = child<QLabel>("Label1");
        help = child<QLabel>("Label3");
    }
};

} // namespace

class TestFrmMain : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps QStandardPaths out of the user's real locations. The fixed US-English locale
    // makes number and label text predictable.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void firstStart();
    void layout_data();
    void layout();
    void focusStartsOnAddAndFollowsTheOrder();
    void loadsRowsWithIcons();
    void everyPromoTextEndsBeforeTheButtons();
    void promoPick_data();
    void promoPick();
    void linksChangeColourWithThePointer();
    void movesOverTheListTurnBothLinksBlue_data();
    void movesOverTheListTurnBothLinksBlue();
    void oneFaceForEachFontName();
    void hugeTextsAreCutInTheList_data();
    void hugeTextsAreCutInTheList();
    void linksOpenTheirPages_data();
    void linksOpenTheirPages();
    void closingWritesTheList_data();
    void closingWritesTheList();
    void failedSaveSaysSoOnce();
    void storedInterval_data();
    void storedInterval();
    void autoCommand_data();
    void autoCommand();
    void ticks_data();
    void ticks();
    void alertRowsSoundEveryTick();
    void dueRunWhileEveryFetchIsOpenComesAtTheNextTick();
    void showYourselfBringsTheWindowBack_data();
    void showYourselfBringsTheWindowBack();
    void deleteRemovesOnlyFromTheList();
};

void TestFrmMain::firstStart()
{
    // With no list file, the window opens with an empty three-column model, no countdown text, and
    // a fixed 555 by 459 size. The promo label shows one of the ten PromoTexts and repeats it as
    // its tooltip.
    Fixture f;
    frmMain& w = f.open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Tavrin -- eBay Auction Watcher v 2.51"));
    QCOMPARE(w.model()->rowCount(), 0);
    QCOMPARE(w.model()->columnCount(), 3);
    const QStringList headers{"Search Name", "Last Search", "Result"};
    for (int c = 0; c < 3; ++c)
        QCOMPARE(w.model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    QCOMPARE(f.countdown(), QString());
    auto* promo = f.child<QLabel>("Label1");
    QVERIFY(PromoTexts.contains(promo->text()));
    QCOMPARE(promo->toolTip(), promo->text());
    QCOMPARE(PromoTexts.size(), 10);
    QCOMPARE(PromoTexts.at(9), QStringLiteral("Click this link!"));
    QCOMPARE(w.size(), QSize(555, 459));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(0xAA, 0xAA, 0xCC));
}

// Expected geometry of each named control in window coordinates. lCountdown sits above ButtonEx5,
// bAuto and ButtonEx4, which start 16 pixels lower than the left-hand buttons (424 against 408).
void TestFrmMain::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label2") << "Label2" << QRect(16, 8, 518, 21);
    QTest::newRow("ListView1") << "ListView1" << QRect(16, 32, 529, 369);
    QTest::newRow("bAdd") << "bAdd" << QRect(24, 408, 55, 31);
    QTest::newRow("ButtonEx2") << "ButtonEx2" << QRect(88, 408, 55, 31);
    QTest::newRow("ButtonEx3") << "ButtonEx3" << QRect(152, 408, 55, 31);
    QTest::newRow("ButtonEx6") << "ButtonEx6" << QRect(224, 408, 55, 31);
    QTest::newRow("lCountdown") << "lCountdown" << QRect(336, 408, 209, 17);
    QTest::newRow("ButtonEx5") << "ButtonEx5" << QRect(296, 424, 110, 31);
    QTest::newRow("bAuto") << "bAuto" << QRect(416, 424, 55, 31);
    QTest::newRow("ButtonEx4") << "ButtonEx4" << QRect(488, 424, 55, 31);
}

void TestFrmMain::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Fixture f;
    f.open();
    auto* w = f.window->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
    // The three header sections are 264, 132 and 132 pixels wide, 528 in all, one less than the
    // list's 529-pixel width.
    if (name == "ListView1") {
        auto* header = static_cast<QTreeView*>(w)->header();
        QCOMPARE(header->sectionSize(0), 264);
        QCOMPARE(header->sectionSize(1), 132);
        QCOMPARE(header->sectionSize(2), 132);
    }
}

void TestFrmMain::focusStartsOnAddAndFollowsTheOrder()
{
    Fixture f;
    frmMain& w = f.open();
    w.show();
    // The window must be active for focusWidget to be non-null and for Tab clicks to move focus.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Eight Tab presses bring focus back to bAdd, so the eight controls form a closed tab loop in
    // this order.
    const QStringList order{"bAdd",      "ButtonEx2", "ButtonEx3", "ButtonEx4", "ButtonEx5",
                            "ButtonEx6", "ListView1", "bAuto",     "bAdd"};
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
}

void TestFrmMain::loadsRowsWithIcons()
{
    // Two entries in the four-line format. The first, with a count of 17 and an alert-marked
    // address, loads with the Matches icon. The second, with New results, loads as Plain.
    Fixture f("Coins\r\n1/2/26\r\n17\r\nhttp://a/ \r\nStamps\r\nNew\r\nNew\r\nhttp://b/\r\n", true);
    frmMain& w = f.open();
    QCOMPARE(w.model()->rowCount(), 2);
    QCOMPARE(w.model()->row(0).name, QStringLiteral("Coins"));
    QCOMPARE(w.model()->row(0).address, QStringLiteral("http://a/ "));
    QCOMPARE(w.model()->row(0).icon, RowIcon::Matches);
    QCOMPARE(w.model()->row(1).icon, RowIcon::Plain);
    // QIcon has no value equality, so the decoration is compared as a 16-pixel image against the
    // second row image from the artwork.
    const QIcon image = w.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    QCOMPARE(image.pixmap(16).toImage(), artwork::rowImages().at(1).pixmap(16).toImage());
    QCOMPARE(w.model()->index(0, 1).data().toString(), QStringLiteral("1/2/26"));
    QCOMPARE(w.model()->index(0, 2).data().toString(), QStringLiteral("17"));
}

void TestFrmMain::everyPromoTextEndsBeforeTheButtons()
{
    Fixture f;
    f.open();
    auto* promo = f.child<QLabel>("Label1");
    const int buttonsLeft = f.child<QWidget>("ButtonEx5")->x();
    // Each promo text in turn is set and the label resized to fit. Its right edge must stay left
    // of ButtonEx5's x position.
    for (const QString& text : PromoTexts) {
        promo->setText(text);
        promo->adjustSize();
        QVERIFY2(promo->geometry().right() < buttonsLeft, qPrintable(text));
    }
}

void TestFrmMain::promoPick_data()
{
    QTest::addColumn<double>("scaled");
    QTest::addColumn<int>("index");
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("0.49") << 0.49 << 0;
    QTest::newRow("0.5 goes to the even 0") << 0.5 << 0;
    QTest::newRow("1.5 goes to the even 2") << 1.5 << 2;
    QTest::newRow("2.5 goes to the even 2") << 2.5 << 2;
    QTest::newRow("8.5 goes to the even 8") << 8.5 << 8;
    QTest::newRow("above 8.5") << 8.5000001 << 9;
    QTest::newRow("just under 9") << 8.999999 << 9;
}

void TestFrmMain::promoPick()
{
    QFETCH(double, scaled);
    QFETCH(int, index);
    // Checks first that dividing by 9 and multiplying back returns scaled exactly. A failure then
    // points at promoIndex and not at floating-point loss in building r.
    const double r = scaled / 9;
    QCOMPARE(r * 9, scaled);
    QCOMPARE(promoIndex(r), index);
}

void TestFrmMain::linksChangeColourWithThePointer()
{
    Links f;
    frmMain& w = *f.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(textColour(f.promo), kBlue);
    QCOMPARE(textColour(f.help), kBlue);

    // Hovering the promo link turns only that link red.
    QTest::mouseMove(f.promo, QPoint(3, 3));
    QCOMPARE(textColour(f.promo), kRed);
    QCOMPARE(textColour(f.help), kBlue);
    // Label2 and the countdown take no pointer moves: the link stays red.
    QTest::mouseMove(f.child<QLabel>("Label2"), QPoint(5, 5));
    // The move into Label2 left the promo link red, and hovering the help link now makes both red.
    QTest::mouseMove(f.help, QPoint(3, 3));
    QCOMPARE(textColour(f.promo), kRed);
    QCOMPARE(textColour(f.help), kRed);
    // A move over the list rows turns both links back to blue.
    QTest::mouseMove(f.child<QTreeView>("ListView1")->viewport(), QPoint(50, 50));
    QCOMPARE(textColour(f.promo), kBlue);
    QCOMPARE(textColour(f.help), kBlue);
    QTest::mouseMove(f.help, QPoint(3, 3));
    // A move onto the window's own background, low on its left edge, also resets the help link.
    QTest::mouseMove(&w, QPoint(5, 300));
    QCOMPARE(textColour(f.help), kBlue);
}

void TestFrmMain::movesOverTheListTurnBothLinksBlue_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("rows") << "rows";
    QTest::newRow("column header") << "header";
    QTest::newRow("window background") << "window";
}

void TestFrmMain::movesOverTheListTurnBothLinksBlue()
{
    QFETCH(QString, part);
    Links f;
    frmMain& w = *f.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseMove(f.promo, QPoint(3, 3));
    QTest::mouseMove(f.help, QPoint(3, 3));
    QCOMPARE(textColour(f.promo), kRed);
    QCOMPARE(textColour(f.help), kRed);

    auto* list = f.child<QTreeView>("ListView1");
    // Each part is a different receiver of the move: the rows' viewport, the header's viewport, or
    // the main window itself.
    if (part == "rows")
        QTest::mouseMove(list->viewport(), QPoint(50, 50));
    else if (part == "header")
        QTest::mouseMove(list->header()->viewport(), QPoint(50, 5));
    else
        QTest::mouseMove(&w, QPoint(5, 300));
    QCOMPARE(textColour(f.promo), kBlue);
    QCOMPARE(textColour(f.help), kBlue);
}

void TestFrmMain::oneFaceForEachFontName()
{
    Fixture f;
    frmMain& w = f.open();
    QString name, url;
    // An editor window on the same services, parented to the main window, so its controls are
    // checked too. name and url are passed by reference.
    eBay editor(f.services, name, url, &w);
    // The face each font name resolves to, from every control of both windows and the buttons'
    // own caption fonts.
    QMap<QString, QMap<QString, QString>> faces;
    // faces maps each requested family name to the faces it resolved to, keeping one widget name
    // per face as a sample. families().value(0, family()) takes the first listed family, or
    // family() when the list is empty.
    const auto note = [&](const QFont& font, const QString& where) {
        faces[font.families().value(0, font.family())].insert(QFontInfo(font).family(), where);
    };
    for (QWidget* window : {static_cast<QWidget*>(&w), static_cast<QWidget*>(&editor)}) {
        note(window->font(), window->objectName());
        for (QWidget* control : window->findChildren<QWidget*>()) {
            note(control->font(), control->objectName());
            // A ButtonEx draws its caption with its own Font(), which is checked apart from the
            // widget font.
            if (auto* button = qobject_cast<ButtonEx*>(control))
                note(button->Font(), button->objectName() + QStringLiteral(" caption"));
        }
    }
    QVERIFY(faces.contains("MS Sans Serif"));
    QVERIFY(faces.contains("Arial"));
    for (auto it = faces.cbegin(); it != faces.cend(); ++it) {
        QStringList seen;
        for (auto face = it->cbegin(); face != it->cend(); ++face)
            seen << face.key() + " in " + face.value();
        // Each requested name must resolve to exactly one face across all controls. On failure,
        // the message lists every face with where it was seen.
        QVERIFY2(it->size() == 1, qPrintable(it.key() + ": " + seen.join(", ")));
    }
    // Both names stand for the face with Arial's metrics.
    QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(f.child<QLabel>("Label3")->font()).family(),
             QStringLiteral("Liberation Sans"));
}

void TestFrmMain::hugeTextsAreCutInTheList_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Display text over 1,000 characters shows as its first 1,000 plus an ellipsis. A 5 MB string
    // (5 × 1024 × 1024 characters) in any column gives that cut, and exactly 1,000 characters is
    // left whole.
    const QString huge(5 * 1024 * 1024, u'x');
    const QString cut = QString(1000, u'x') + u'\u2026';
    QTest::newRow("5 MB name") << int(SearchListModel::NameColumn) << huge << cut;
    QTest::newRow("5 MB last-run text") << int(SearchListModel::LastSearchColumn) << huge << cut;
    QTest::newRow("5 MB result") << int(SearchListModel::ResultColumn) << huge << cut;
    QTest::newRow("1,000 characters stay whole")
        << int(SearchListModel::NameColumn) << QString(1000, u'y') << QString(1000, u'y');
    // A character of two code units is not split at the cut.
    const QString pair = QStringLiteral("\U0001F50D");
    // 999 z's and two surrogate pairs make 1,003 code units, and the first pair spans units 999
    // and 1,000. Keeping 1,000 units would split it, so the shown text stops at 999 z's plus the
    // ellipsis.
    QTest::newRow("no half character")
        << int(SearchListModel::NameColumn) << QString(999, u'z') + pair + pair
        << QString(999, u'z') + u'\u2026';
}

void TestFrmMain::hugeTextsAreCutInTheList()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Fixture f;
    frmMain& w = f.open();
    SavedSearch row{"Coins", "1/2/26", "17", "http://a/ ", RowIcon::Matches};
    // The column value indexes this array, so the three column constants must be 0, 1 and 2 in
    // this order.
    QString* const fields[] = {&row.name, &row.lastRun, &row.result};
    *fields[column] = text;
    w.model()->append(row);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const QModelIndex index = w.model()->index(0, column);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
    const QVariant tip = index.data(Qt::ToolTipRole);
    // A tooltip, if present, is held to the same bound: ShownLength plus one for the ellipsis.
    QVERIFY(!tip.isValid() || tip.toString().size() <= SearchListModel::ShownLength + 1);
    // The row keeps its text, and the file gets it whole.
    QVERIFY(w.model()->row(0).name == row.name);
    QVERIFY(w.model()->row(0).lastRun == row.lastRun);
    QVERIFY(w.model()->row(0).result == row.result);
    // Saving must report no message, and the parsed file must hold the full texts, so the cut
    // affects display only.
    w.saveAll();
    QVERIFY(f.services.messages.isEmpty());
    const QList<SavedSearch> saved = searchlistfile::parse(f.fileBytes());
    QCOMPARE(saved.size(), 1);
    QVERIFY(saved[0].name == row.name);
    QVERIFY(saved[0].lastRun == row.lastRun);
    QVERIFY(saved[0].result == row.result);
}

void TestFrmMain::linksOpenTheirPages_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("promotional link") << "Label1" << kHomePageAddress;
    QTest::newRow("help link") << "Label3"
                               << "help.html";
}

void TestFrmMain::linksOpenTheirPages()
{
    QFETCH(QString, link);
    QFETCH(QString, address);
    Fixture f;
    // The help page shipped beside the program.
    QFile page(f.dir.filePath("help.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    // The help link is expected to open a file URL for the help.html just created in the fixture
    // directory.
    if (address == u"help.html")
        address = QUrl::fromLocalFile(page.fileName()).toString();
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A click 2 pixels inside the label. The fake services record the address, verb, show state
    // and owner window of the open request.
    QTest::mouseClick(w.findChild<QLabel*>(link), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(f.services.opened.size(), 1);
    QCOMPARE(f.services.opened[0].address, address);
    QCOMPARE(f.services.opened[0].verb, QStringLiteral("open"));
    QCOMPARE(f.services.opened[0].showState, int(SW_SHOWNORMAL));
    QCOMPARE(f.services.opened[0].window, &w);
    QVERIFY(address.endsWith("/home.html?ebay") || address.endsWith("/help.html"));
}

void TestFrmMain::closingWritesTheList_data()
{
    QTest::addColumn<bool>("byExit");
    QTest::newRow("close box") << false;
    QTest::newRow("Exit button") << true;
}

void TestFrmMain::closingWritesTheList()
{
    QFETCH(bool, byExit);
    // Two entries of four lines each. Deleting row 0 removes a to d.
    const QByteArray list = "a\r\nb\r\nc\r\nd \r\ne\r\nf\r\ng\r\nh\r\n";
    Fixture f(list, true);
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Deleting changes only the list in memory; closing writes it.
    w.list()->setCurrentIndex(w.model()->index(0, 0));
    w.DeleteSelected();
    // Deleting alone leaves the file byte for byte as it was.
    QCOMPARE(f.fileBytes(), list);
    if (byExit) {
        auto* exit = w.findChild<QWidget*>("ButtonEx4");
        QTest::mouseClick(exit, Qt::LeftButton, {}, QPoint(10, 10));
    } else {
        w.close();
    }
    QVERIFY(!w.isVisible());
    // Both ways of closing hide the window and write only the remaining entry, e to h.
    QCOMPARE(f.fileBytes(), QByteArray("e\r\nf\r\ng\r\nh\r\n"));
}

void TestFrmMain::failedSaveSaysSoOnce()
{
    Fixture f;
    // A directory where search.txt would go makes writing the list at close fail.
    QVERIFY(QDir(f.dir.path()).mkdir("search.txt"));
    frmMain& w = f.open();
    w.close();
    // At the close the user is asked what to do instead; unscripted, the answer is Discard.
    QCOMPARE(f.services.questions.size(), 1);
    QVERIFY(f.services.questions[0].contains("search.txt"));
    // Exactly one question and no separate message, so the failure is reported once.
    QVERIFY(f.services.messages.isEmpty());
    QVERIFY(!w.isVisible());
}

void TestFrmMain::storedInterval_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("label");
    // The timer setting as stored text. Only a whole number above zero turns the timer on, and the
    // label says "minutes" even for 1. Absent, zero, negative, fractional and word values all give
    // 0 minutes and an empty label.
    QTest::newRow("absent") << QString() << 0 << "";
    QTest::newRow("5") << "5" << 5 << "5 minutes until next run...";
    QTest::newRow("1 has no singular") << "1" << 1 << "1 minutes until next run...";
    QTest::newRow("0") << "0" << 0 << "";
    QTest::newRow("negative is off") << "-4" << 0 << "";
    QTest::newRow("not a whole number is off") << "2.5" << 0 << "";
    QTest::newRow("garbage is off") << "soon" << 0 << "";
}

void TestFrmMain::storedInterval()
{
    QFETCH(QString, stored);
    QFETCH(int, minutes);
    QFETCH(QString, label);
    Fixture f;
    // A null QString marks the absent case, so the key is not inserted at all.
    if (!stored.isNull())
        f.services.settings.insert("Tavrin/Misc/Timer", stored);
    frmMain& w = f.open();
    QCOMPARE(w.AutoRunMinutes, minutes);
    QCOMPARE(w.MinutesLeft, minutes);
    QCOMPARE(f.countdown(), label);
}

void TestFrmMain::autoCommand_data()
{
    // Columns: the timer before, ticks before the prompt, the typed answer, then the expected
    // minutes, stored text, minutes left and label. Answers are read as numbers in the English
    // locale and rounded half to even (2.5 to 2, 3.5 to 4), with blanks trimmed and "1,000"
    // accepted through grouping.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("minutesLeft");
    QTest::addColumn<QString>("label");
    const QString t = " minutes until next run...";
    QTest::newRow("5 turns runs on") << 0 << 0 << "5" << 5 << "5" << 5 << "5" + t;
    QTest::newRow("2.5 rounds to 2") << 0 << 0 << "2.5" << 2 << "2" << 2 << "2" + t;
    QTest::newRow("3.5 rounds to 4") << 0 << 0 << "3.5" << 4 << "4" << 4 << "4" + t;
    QTest::newRow("blanks around") << 0 << 0 << " 7 " << 7 << "7" << 7 << "7" + t;
    QTest::newRow("grouping of the locale")
        << 0 << 0 << "1,000" << 1000 << "1000" << 1000 << "1000" + t;
    QTest::newRow("0 turns runs off") << 10 << 0 << "0" << 0 << "0" << 0 << "";
    // An empty answer (Cancel) or unreadable text keeps 10 minutes, rewrites the setting, and
    // restarts the countdown at 10, even after ticks had lowered it.
    QTest::newRow("Cancel after 4 ticks restarts at 10")
        << 10 << 4 << "" << 10 << "10" << 10 << "10" + t;
    QTest::newRow("not a number keeps 10") << 10 << 2 << "ten" << 10 << "10" << 10 << "10" + t;
    QTest::newRow("out of range keeps 10")
        << 10 << 0 << "99999999999" << 10 << "10" << 10 << "10" + t;
    // A negative answer stores nothing and leaves the countdown at 6 after four ticks from 10.
    QTest::newRow("negative changes nothing") << 10 << 4 << "-1" << 10 << "" << 6 << "6" + t;
}

void TestFrmMain::autoCommand()
{
    QFETCH(int, current);
    QFETCH(int, ticksBefore);
    QFETCH(QString, answer);
    QFETCH(int, minutes);
    QFETCH(QString, stored);
    QFETCH(int, minutesLeft);
    QFETCH(QString, label);
    Fixture f;
    f.services.settings.insert("Tavrin/Misc/Timer", QString::number(current));
    frmMain& w = f.open();
    for (int i = 0; i < ticksBefore; ++i)
        w.Timer1Tick();
    // Clearing the settings lets the comparison below see only what AutoCommand writes.
    f.services.settings.clear();
    f.services.answers = {answer};
    w.AutoCommand();
    QCOMPARE(f.services.prompts.size(), 1);
    QCOMPARE(f.services.prompts[0].prompt,
             QStringLiteral("Enter number of minutes between automatic runs (0 to stop):"));
    QCOMPARE(f.services.prompts[0].title, QStringLiteral("Enter Auto-Run Timer"));
    QCOMPARE(f.services.prompts[0].def, QString::number(current));
    QCOMPARE(w.AutoRunMinutes, minutes);
    QCOMPARE(f.services.settings.value("Tavrin/Misc/Timer"), stored);
    QCOMPARE(w.MinutesLeft, minutesLeft);
    QCOMPARE(f.countdown(), label);
}

void TestFrmMain::ticks_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("labels");
    const QString t = " minutes until next run...";
    // The label seen inside the run, then after it, stand as "run:<inside>|<after>".
    QTest::newRow("interval 3") << 3
                                << QStringList{"2" + t, "1" + t, "run:Executing auto run...|3" + t,
                                               "2" + t};
    // With interval 1 every tick is due, and the label returns to 1 after each run.
    QTest::newRow("interval 1 runs every tick")
        << 1 << QStringList{"run:Executing auto run...|1" + t, "run:Executing auto run...|1" + t};
    // With the timer off, ticks leave the label empty and start no run.
    QTest::newRow("off does nothing") << 0 << QStringList{"", ""};
}

void TestFrmMain::ticks()
{
    QFETCH(int, interval);
    QFETCH(QStringList, labels);
    Fixture f;
    f.services.settings.insert("Tavrin/Misc/Timer", QString::number(interval));
    frmMain& w = f.open();
    QString seenInside;
    // onPump fires while a run is in progress, so it captures the label as it stands during the
    // run.
    f.services.onPump = [&] { seenInside = f.countdown(); };
    for (const QString& expected : labels) {
        seenInside.clear();
        w.Timer1Tick();
        const QString got =
            seenInside.isEmpty() ? f.countdown() : "run:" + seenInside + "|" + f.countdown();
        QCOMPARE(got, expected);
    }
}

void TestFrmMain::alertRowsSoundEveryTick()
{
    // Three entries; after loading, rows 0 and 2 are switched to Alert. Row 1 has no trailing
    // space on its address.
    Fixture f("a\r\nt\r\n3\r\nu \r\nb\r\nt\r\n3\r\nu\r\nc\r\nt\r\n3\r\nu \r\n", true);
    f.services.settings.insert("Tavrin/Misc/Timer", "60");
    frmMain& w = f.open();
    for (int i : {0, 2}) {
        SavedSearch r = w.model()->row(i);
        r.icon = RowIcon::Alert;
        w.model()->replaceRow(i, r);
    }
    w.Timer1Tick();
    w.Timer1Tick();
    // Two ticks with two alert rows give four sounds, and the 60-minute countdown drops to 58.
    QCOMPARE(f.services.sounds, QStringList(4, "SOUND.WAV"));
    QCOMPARE(w.MinutesLeft, 58);

    // Off: silent.
    f.services.answers = {"0"};
    w.AutoCommand();
    w.Timer1Tick();
    // After turning the timer off, a further tick plays no sound.
    QCOMPARE(f.services.sounds.size(), 4);
}

void TestFrmMain::dueRunWhileEveryFetchIsOpenComesAtTheNextTick()
{
    Fixture f(searchListOf({"a", "b"}), true);
    // a's page has no count and comes in small pieces: its fetches go on while more start.
    f.client.pages["http://h/a"] = QByteArray(100 * 1000, '.');
    f.client.pages["http://h/b"] = "<script>var searchResultTotal = \"3\";</script>";
    f.client.readSizes = {100};
    f.services.settings.insert("Tavrin/Misc/Timer", "3");
    frmMain& w = f.open();
    // Two ticks of the 3-minute timer leave one minute before the run is due.
    w.Timer1Tick();
    w.Timer1Tick();
    QCOMPARE(w.MinutesLeft, 1);
    f.select(0);
    // Executes pile up inside each other's fetches until every place is taken; the minute that
    // makes the automatic run due ends inside the deepest one.
    QString labelAtTheTick;
    // Each event pump nests another ExecuteSelected while FetchDepth is below MaxFetchDepth. At
    // the limit it runs one tick and records the label. Once the label is recorded, the hook does
    // nothing.
    f.services.onPump = [&] {
        if (!labelAtTheTick.isNull())
            return;
        if (w.FetchDepth < frmMain::MaxFetchDepth) {
            w.ExecuteSelected();
            return;
        }
        w.Timer1Tick();
        labelAtTheTick = f.countdown();
    };
    w.ExecuteSelected();
    const QString due = QStringLiteral("1 minutes until next run...");
    // The tick that made the run due could not start it. The label and MinutesLeft still show 1,
    // and a was opened exactly MaxFetchDepth times.
    QCOMPARE(labelAtTheTick, due);
    QCOMPARE(f.countdown(), due);
    QCOMPARE(w.MinutesLeft, 1);
    QCOMPARE(f.client.opened, QList<QByteArray>(frmMain::MaxFetchDepth, "http://h/a"));

    // The next tick makes the run.
    f.services.onPump = {};
    // With the hook cleared, the next tick runs both rows in order. b gets its count of 3 and the
    // countdown restarts at 3.
    w.Timer1Tick();
    QCOMPARE(f.client.opened.mid(frmMain::MaxFetchDepth),
             (QList<QByteArray>{"http://h/a", "http://h/b"}));
    QCOMPARE(f.row(1).result, QStringLiteral("3"));
    QCOMPARE(f.countdown(), QStringLiteral("3 minutes until next run..."));
}

void TestFrmMain::showYourselfBringsTheWindowBack_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("hidden") << "hidden";
    QTest::newRow("behind another window") << "behind";
}

void TestFrmMain::showYourselfBringsTheWindowBack()
{
    QFETCH(QString, where);
    Fixture f;
    frmMain& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A second top-level window that takes activation in the "behind" case.
    QWidget other;
    if (where == "minimised") {
        w.showMinimized();
    } else if (where == "hidden") {
        w.hide();
    } else {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w.isActiveWindow());
    }

    // showYourself must undo each case, leaving the window visible, not minimised, and active.
    w.presence().showYourself();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

void TestFrmMain::deleteRemovesOnlyFromTheList()
{
    Fixture f("a\r\nt\r\nr\r\nu\r\nb\r\nt\r\nr\r\nu\r\n", true);
    frmMain& w = f.open();
    w.DeleteSelected(); // nothing selected
    QCOMPARE(w.model()->rowCount(), 2);
    // Deleting row 1 leaves only a. Deleting again with a current empties the list, and a delete
    // on the empty list changes nothing.
    w.list()->setCurrentIndex(w.model()->index(1, 0));
    w.DeleteSelected();
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.model()->row(0).name, QStringLiteral("a"));
    w.list()->setCurrentIndex(w.model()->index(0, 0));
    w.DeleteSelected();
    w.DeleteSelected(); // empty list
    QCOMPARE(w.model()->rowCount(), 0);
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
