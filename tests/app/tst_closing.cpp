// Mouse input goes through the window, as the pointer of a real display would deliver it.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/frmmain.h"
#include "app/searchlistfile.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "platform/qtdesktopservices.h"
#include "tests/support/mainwindowfixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

using Answer = DesktopServices::Answer;

const QByteArray kRows = "Coins\r\n1/2/26 3:04:05 PM\r\n17\r\nhttp://h/coins\r\n"
                         "Stamps\r\nNew\r\nNew\r\nhttp://h/stamps \r\n";

// A window over a program folder whose search.txt is a folder: every save fails until the test
// takes the folder away. The rows are put into the list by hand.
struct Blocked : Fixture {
    Blocked()
    {
        QDir(dir.path()).mkpath("search.txt/inside");
        open();
        window->model()->appendRows(searchlistfile::parse(kRows));
    }
    bool blocked() const { return QFileInfo(path()).isDir(); }
    void unblock() const { QDir(path()).removeRecursively(); }
};

} // namespace

class TestClosing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void failedSaveAtCloseAsks_data();
    void failedSaveAtCloseAsks();
    void addAndEditStillTellOnce();
    void questionBox_data();
    void questionBox();
};

void TestClosing::failedSaveAtCloseAsks_data()
{
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<QList<int>>("answers");
    // The cause of the failure goes away while the first question is up.
    QTest::addColumn<bool>("fixedMeanwhile");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closes");
    const int retry = int(Answer::Retry), discard = int(Answer::Discard),
              cancel = int(Answer::Cancel);
    for (const bool byExit : {true, false}) {
        const QByteArray way = byExit ? "Exit: " : "close box: ";
        QTest::newRow(way + "Discard closes without saving")
            << byExit << QList<int>{discard} << false << 1 << true;
        QTest::newRow(way + "Cancel keeps the window")
            << byExit << QList<int>{cancel} << false << 1 << false;
        QTest::newRow(way + "Retry saves and closes")
            << byExit << QList<int>{retry} << true << 1 << true;
        QTest::newRow(way + "Retry fails and asks again, Discard")
            << byExit << QList<int>{retry, discard} << false << 2 << true;
        QTest::newRow(way + "Retry fails and asks again, Cancel")
            << byExit << QList<int>{retry, cancel} << false << 2 << false;
    }
}

void TestClosing::failedSaveAtCloseAsks()
{
    QFETCH(bool, byExit);
    QFETCH(QList<int>, answers);
    QFETCH(bool, fixedMeanwhile);
    QFETCH(int, questions);
    QFETCH(bool, closes);
    Blocked f;
    for (int answer : answers)
        f.services.questionAnswers << Answer(answer);
    if (fixedMeanwhile)
        f.services.onQuestion = [&] { f.unblock(); };
    frmMain& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<SavedSearch> rows = w.model()->rows();

    if (byExit) {
        QTest::mouseClick(f.child<ButtonEx>("ButtonEx4"), Qt::LeftButton);
    } else {
        // The window system's close, as from the close box.
        w.windowHandle()->close();
    }

    QCOMPARE(f.services.questions.size(), questions);
    QVERIFY(f.services.messages.isEmpty());
    // The question names the file, and the reason on the line after it.
    const QString question = f.services.questions.first();
    QVERIFY2(question.contains(QDir::toNativeSeparators(f.path())), qPrintable(question));
    QVERIFY2(!question.section('\n', 1, 1).trimmed().isEmpty(), qPrintable(question));
    QCOMPARE(w.isVisible(), !closes);
    QCOMPARE(w.model()->rows(), rows);
    if (fixedMeanwhile)
        QCOMPARE(f.fileBytes(), kRows);
    else
        QVERIFY(f.blocked());
}

void TestClosing::addAndEditStillTellOnce()
{
    Blocked f;
    frmMain& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
        if (!editor) {
            if (QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        editor->findChild<QLineEdit*>("Text1")->setText("coin");
        emit editor->findChild<ButtonEx*>("Command1")->Click();
    });
    w.AddSearch();
    QCOMPARE(w.model()->rowCount(), 3);
    QCOMPARE(f.services.messages.size(), 1);
    QVERIFY(f.services.messages.first().contains("kept while Tavrin runs"));
    QVERIFY(f.services.questions.isEmpty());
    QVERIFY(w.isVisible());
}

void TestClosing::questionBox_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    QTest::newRow("Retry") << "Retry" << int(Answer::Retry);
    QTest::newRow("Discard") << "Discard" << int(Answer::Discard);
    QTest::newRow("Cancel") << "Cancel" << int(Answer::Cancel);
    QTest::newRow("Escape") << "Escape" << int(Answer::Cancel);
    QTest::newRow("the box's close box") << "close box" << int(Answer::Cancel);
}

void TestClosing::questionBox()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDesktopServices services;
    QWidget parent;
    parent.show();
    QString title, text;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        QVERIFY(box->icon() == QMessageBox::NoIcon);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        if (press == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (press == "close box") {
            box->windowHandle()->close();
        } else {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == press)
                    button->click();
            }
        }
        // A box that is still up would hold the test; it fails below.
        if (box->isVisible())
            box->done(-1);
    });
    const Answer given = services.AskRetryDiscardCancel(&parent, "The list could not be saved.");
    QCOMPARE(title, QStringLiteral("Tavrin"));
    QCOMPARE(text, QStringLiteral("The list could not be saved."));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Cancel", "Discard", "Retry"}));
    QCOMPARE(int(given), answer);
}

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
