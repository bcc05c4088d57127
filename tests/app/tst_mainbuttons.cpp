/*
 * Drives every main-window button without a mouse, one data row for each button and way, and
 * checks what its command did to a two-row list. Each run opens the window on rows a and b,
 * selects the first, tabs from bAdd to the button and presses it. Meanwhile a zero-interval timer
 * closes any editor the press opens from inside that editor's modal loop. The click count, the
 * fixture's results, the window's visibility and the count of closed editors are then compared
 * with what that button's command does.
 */
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modal.h"
#include "tests/support/pages.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

// The main window's buttons without a mouse: each is reached by Tab at its place in the focus
// order and pressed by Space, Enter or assistive technology's press action, and its command runs.
class TestMainButtons : public QObject {
    Q_OBJECT

public:
    // Test mode points QStandardPaths at test folders, so the runs don't touch the user's own
    // settings or data.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void pressWithoutAMouse_data();
    void pressWithoutAMouse();
};

namespace {

// PressAction goes through the accessibility interface; the other three are key events sent to the
// focused button.
enum class Way { Space, Enter, KeypadEnter, PressAction };

// Gives "(none)" when nothing has focus, so a failed comparison shows a readable value.
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

} // namespace

// Needed for Way to serve as a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(Way)

void TestMainButtons::pressWithoutAMouse_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<Way>("way");
    const struct {
        const char* name;
        const char* caption;
        // bAuto needs 7 presses, not 6, so one more focus stop lies between Execute and it.
        int tabs; // from bAdd, where the focus starts
    } buttons[] = {
        {"bAdd", "Add", 0},       {"ButtonEx2", "Edit", 1},        {"ButtonEx3", "Delete", 2},
        {"ButtonEx4", "Exit", 3}, {"ButtonEx5", "Execute All", 4}, {"ButtonEx6", "Execute", 5},
        {"bAuto", "Auto", 7}};
    const std::pair<const char*, Way> ways[] = {{"Space", Way::Space},
                                                {"Enter", Way::Enter},
                                                {"keypad Enter", Way::KeypadEnter},
                                                {"press action", Way::PressAction}};
    // There are 7 buttons and 4 ways, giving 28 rows named like "Delete, keypad Enter".
    for (const auto& b : buttons)
        for (const auto& [wayName, way] : ways)
            QTest::addRow("%s, %s", b.caption, wayName) << b.name << b.caption << b.tabs << way;
}

void TestMainButtons::pressWithoutAMouse()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(int, tabs);
    QFETCH(Way, way);

    // Fetching a gives 7 and fetching b gives 9. The queued answer is there for the one prompt
    // Auto is expected to ask.
    Fixture f(searchListOf({"a", "b"}), true);
    f.client.pages["http://h/a"] = pages::withCountAt(100, 2000, "7");
    f.client.pages["http://h/b"] = pages::withCountAt(100, 2000, "9");
    f.services.answers << QStringLiteral("5");
    frmMain& window = f.open();
    window.show();
    QApplication::setActiveWindow(&window);
    // Tab and Space reach the focus widget only while the window is active, so the test waits for
    // that first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Row a is the one Delete removes and the one Execute fetches; that is why the expected
    // results single it out.
    f.select(0);
    QCOMPARE(focusName(), QStringLiteral("bAdd"));
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), button);
    auto* target = f.child<ButtonEx>(qPrintable(button));
    QSignalSpy clicks(target, &ButtonEx::Click);

    // Add and Edit open the editor; it is closed from inside its modal loop, whenever the press
    // gets there.
    int editors = 0;
    // A zero interval fires on every pass of the event loop, including the editor's nested modal
    // loop, however late the press opens it.
    QTimer step; // the step goes with this test's locals
    step.setInterval(0);
    connect(&step, &QTimer::timeout, [&] {
        if (auto* editor = activeModal<eBay>()) {
            ++editors;
            editor->reject();
        }
    });
    step.start();

    switch (way) {
    case Way::Space:
        QTest::keyPress(target, Qt::Key_Space);
        QCOMPARE(clicks.size(), 0); // Space presses when let go
        QTest::keyRelease(target, Qt::Key_Space);
        break;
    case Way::Enter:
        QTest::keyClick(target, Qt::Key_Return);
        break;
    case Way::KeypadEnter:
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Way::PressAction: {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(target);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), caption);
        QVERIFY(a->state().focused);
        QVERIFY(a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // It answers at once; the click follows.
        QCOMPARE(clicks.size(), 0);
        // The click arrives through the event loop, so this waits while processing events.
        QTRY_COMPARE(clicks.size(), 1);
        break;
    }
    }
    // Stopping here keeps the step from closing windows the checks below might rely on.
    step.stop();
    QCOMPARE(clicks.size(), 1);

    if (button == QLatin1String("bAdd") || button == QLatin1String("ButtonEx2")) {
        // The editor was rejected, so both rows keep their New results.
        QCOMPARE(f.results(), (QStringList{"a=New", "b=New"}));
    } else if (button == QLatin1String("ButtonEx3")) {
        QCOMPARE(f.results(), QStringList{"b=New"});
    } else if (button == QLatin1String("ButtonEx4")) {
        QVERIFY(!window.isVisible());
    } else if (button == QLatin1String("ButtonEx5")) {
        QCOMPARE(f.results(), (QStringList{"a=7", "b=9"}));
    } else if (button == QLatin1String("ButtonEx6")) {
        QCOMPARE(f.results(), (QStringList{"a=7", "b=New"}));
    } else if (button == QLatin1String("bAuto")) {
        QCOMPARE(f.services.prompts.size(), 1);
    }
    // Only Exit may hide the window.
    if (button != QLatin1String("ButtonEx4"))
        QVERIFY(window.isVisible());
    const bool opensEditor =
        button == QLatin1String("bAdd") || button == QLatin1String("ButtonEx2");
    // Each of Add and Edit opens exactly one editor, which the step closes; every other button
    // opens none.
    QCOMPARE(editors, opensEditor ? 1 : 0);
}

QTEST_MAIN(TestMainButtons)

#include "tst_mainbuttons.moc"
