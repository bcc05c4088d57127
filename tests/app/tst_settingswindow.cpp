// The Settings window: what it shows, its keyboard, and what each change does to the program.
#include "app/autostart.h"
#include "app/settingswindow.h"
#include "controls/buttonex/buttonex.h"
#include "editor/ebay.h"
#include "tests/support/contrast.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// A main window over the search a, which asks for an alert, and its Settings window.
struct Settings : Fixture {
    // The withTray flag goes into the services before any window is made, so a Settings window
    // opened later sees whether there is a tray; the page at the search's address reports a count
    // of 12, which alertOnNewTakesEffect later raises to 14.
    explicit Settings(bool withTray = true) : Fixture(searchListOf({"a"}, true), true)
    {
        services.hasTray = withTray;
        client.pages["http://h/a"] = pages::count("12");
    }
    // Opens the main window only on the first call, then asks it to show its Settings;
    // oneWindowAtATime relies on a second call returning the same Settings window and not a new
    // one.
    SettingsWindow& openSettings()
    {
        if (!window)
            open();
        window->ShowSettings();
        return *window->settingsWindow();
    }
    // Looks a control up by object name in the Settings window that is open now; findChild gives
    // null when no child has that name, which disabledTextIsReadableAndSaysWhy uses to prove a
    // label is absent.
    template <class T> T* control(const char* name) const
    {
        return window->settingsWindow()->findChild<T*>(QLatin1String(name));
    }
    // Keeps only the log lines that start with WriteSetting, in the order they were logged, so
    // entries from other services never disturb the comparisons of what a change saved.
    QStringList writes() const { return services.log.filter(QRegularExpression("^WriteSetting ")); }
};

} // namespace

// Each private slot is one test; a slot ending in _data fills the table of rows, and Qt Test runs
// the slot of the same name once for each row.
class TestSettingsWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void showsTheSettings_data();
    void showsTheSettings();
    void tabGoesThroughEveryControl();
    void enterIsOkAndEscapeIsCancel_data();
    void enterIsOkAndEscapeIsCancel();
    void eachChangeAndWhatItDoes_data();
    void eachChangeAndWhatItDoes();
    void alertOnNewTakesEffect();
    void addressFormTakesEffect_data();
    void addressFormTakesEffect();
    void withoutATrayClosingToItCantBeChosen();
    void disabledTextIsReadableAndSaysWhy();
    void oneWindowAtATime();

private:
    // Lives as long as the test object, so every test's autostart entries land in this throwaway
    // folder, which is deleted with it.
    QTemporaryDir m_config;
};

void TestSettingsWindow::initTestCase()
{
    // Standard paths point at test locations, and a fixed English locale keeps texts such as the
    // countdown comparing the same on any machine.
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Start at login writes here, never in the real autostart folder.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestSettingsWindow::init()
{
    // Runs before each test function, so an autostart entry left by one row, such as the
    // start-at-login row, can't make the next row's box start checked.
    QFile::remove(autostart::entryPath());
}

void TestSettingsWindow::showsTheSettings_data()
{
    // Each stored entry is split at its first '=': "Timer=15" becomes the value 15 under the key
    // ending Misc/Timer.
    QTest::addColumn<QStringList>("stored"); // "key=value"
    QTest::addColumn<bool>("startAtLogin");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("alertOn");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("closeToTray");
    QTest::addColumn<QString>("addressForm");
    // With nothing stored, the box shows 0, alerts are on items, notifications are on and close to
    // tray is off; the second row shows how each stored value reads back, with AlertOn=new as "new
    // items" and Notify=0 as an unchecked box.
    QTest::newRow("nothing stored: the defaults") << QStringList{} << false << "0"
                                                  << "items" << true << false << "today's site";
    QTest::newRow("every one set") << QStringList{"Timer=15", "AlertOn=new", "Notify=0",
                                                  "CloseToTray=1", "AddressForm=classic"}
                                   << true << "15"
                                   << "new items" << false << true << "classic search service";
}

void TestSettingsWindow::showsTheSettings()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, startAtLogin);
    QFETCH(QString, interval);
    QFETCH(QString, alertOn);
    QFETCH(bool, notify);
    QFETCH(bool, closeToTray);
    QFETCH(QString, addressForm);
    Settings s;
    // Values go straight into the services' settings map before the window opens, so the window
    // reads them as saved settings.
    for (const QString& setting : stored)
        s.services.settings.insert("Tavrin/Misc/" + setting.section('=', 0, 0),
                                   setting.section('=', 1));
    // Start at login comes from the autostart entry, not from a stored setting; an empty result
    // from turnOn is taken as success.
    if (startAtLogin)
        QVERIFY(autostart::turnOn("/usr/bin/tavrin").isEmpty());
    SettingsWindow& settings = s.openSettings();
    QVERIFY(settings.isVisible());
    QCOMPARE(settings.windowTitle(), "Tavrin Settings");
    QCOMPARE(s.control<QLineEdit>("txtInterval")->text(), interval);
    QCOMPARE(s.control<QComboBox>("cboAlertOn")->currentText(), alertOn);
    QCOMPARE(s.control<QCheckBox>("chkNotify")->isChecked(), notify);
    QCOMPARE(s.control<QCheckBox>("chkCloseToTray")->isChecked(), closeToTray);
    QCOMPARE(s.control<QCheckBox>("chkStartAtLogin")->isChecked(), startAtLogin);
    QCOMPARE(s.control<QComboBox>("cboAddressForm")->currentText(), addressForm);
    // Opening writes nothing.
    QCOMPARE(s.writes(), QStringList());
}

void TestSettingsWindow::tabGoesThroughEveryControl()
{
    Settings s;
    SettingsWindow& settings = s.openSettings();
    // The window must be active for focusWidget to lie inside it; without this, the first name
    // read could come from another window or from no widget at all.
    QApplication::setActiveWindow(&settings);
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QStringList order;
    // Nine steps for eight controls: the first name shows that the window opens with focus in the
    // interval box, and the ninth shows that Tab wraps from Cancel back to that box.
    for (int i = 0; i < 9; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order,
             (QStringList{"txtInterval", "cboAlertOn", "chkNotify", "chkCloseToTray",
                          "chkStartAtLogin", "cboAddressForm", "bOK", "bCancel", "txtInterval"}));
}

void TestSettingsWindow::enterIsOkAndEscapeIsCancel_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("writes");
    // OK saves only the interval, because every row types 5 into the box and changes nothing else;
    // the rows that cancel expect no write at all.
    const QStringList applied{"WriteSetting Tavrin/Misc/Timer=5"};
    QTest::newRow("Enter in the box") << "txtInterval" << int(Qt::Key_Return) << applied;
    // Keypad Enter is sent with the keypad modifier, as the test body does, so this row tests that
    // key apart from Return.
    QTest::newRow("keypad Enter on a check box") << "chkNotify" << int(Qt::Key_Enter) << applied;
    QTest::newRow("Enter on the closed list") << "cboAlertOn" << int(Qt::Key_Return) << applied;
    QTest::newRow("Escape") << "txtInterval" << int(Qt::Key_Escape) << QStringList{};
    QTest::newRow("Enter on Cancel presses it")
        << "bCancel" << int(Qt::Key_Return) << QStringList{};
    QTest::newRow("Space on OK presses it") << "bOK" << int(Qt::Key_Space) << applied;
}

void TestSettingsWindow::enterIsOkAndEscapeIsCancel()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QStringList, writes);
    Settings s;
    SettingsWindow& settings = s.openSettings();
    QApplication::setActiveWindow(&settings);
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    // Ctrl+A selects the box's current text, so the typed keys replace it.
    QTest::keyClick(s.control<QLineEdit>("txtInterval"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(s.control<QLineEdit>("txtInterval"), "5x");
    // The box drops the x and keeps only the digit.
    QCOMPARE(s.control<QLineEdit>("txtInterval")->text(), "5");
    QWidget* target = settings.findChild<QWidget*>(focus);
    target->setFocus();
    // The window may be deleted when it closes; a QPointer turns null then, so the check below
    // covers a window that was deleted as well as one that was only hidden.
    const QPointer<SettingsWindow> window = &settings;
    QTest::keyClick(target, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(s.writes(), writes);
    // QTRY_VERIFY keeps processing events, since the window may close only after the key's
    // handling returns.
    QTRY_VERIFY(!window || !window->isVisible());
}

void TestSettingsWindow::eachChangeAndWhatItDoes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("countdown");
    QTest::addColumn<bool>("startAtLogin");
    QTest::addColumn<bool>("closeBoxHides");
    // With the setup's interval of 15, four ticks leave 11; rows that don't touch the timer expect
    // this text unchanged.
    const QString kept = "11 minutes until next run...";
    // An empty change splits into one empty word, which matches no control, so OK is pressed on an
    // untouched window.
    QTest::newRow("nothing") << "" << QStringList{} << kept << false << false;
    QTest::newRow("the interval: the countdown starts again")
        << "interval 5" << QStringList{"WriteSetting Tavrin/Misc/Timer=5"}
        << "5 minutes until next run..." << false << false;
    // An interval of 0 stops the countdown and leaves its text empty.
    QTest::newRow("the interval to 0: automatic runs off")
        << "interval 0" << QStringList{"WriteSetting Tavrin/Misc/Timer=0"} << "" << false << false;
    // The word after interval is empty here, so the box is cleared; OK then saves nothing and the
    // countdown runs on.
    QTest::newRow("an empty interval keeps it")
        << "interval " << QStringList{} << kept << false << false;
    QTest::newRow("alert on new items")
        << "alert" << QStringList{"WriteSetting Tavrin/Misc/AlertOn=new"} << kept << false << false;
    QTest::newRow("notifications off")
        << "notify" << QStringList{"WriteSetting Tavrin/Misc/Notify=0"} << kept << false << false;
    QTest::newRow("close to the tray")
        << "tray" << QStringList{"WriteSetting Tavrin/Misc/CloseToTray=1"} << kept << false << true;
    // Start at login writes no setting; its effect is the autostart entry and the tray menu item,
    // both checked in the test.
    QTest::newRow("start at login") << "login" << QStringList{} << kept << true << false;
    QTest::newRow("classic addresses")
        << "form" << QStringList{"WriteSetting Tavrin/Misc/AddressForm=classic"} << kept << false
        << false;
    // Clicking the notify box twice returns it to where it was, so nothing is written.
    QTest::newRow("a change undone is none")
        << "notify notify" << QStringList{} << kept << false << false;
}

void TestSettingsWindow::eachChangeAndWhatItDoes()
{
    QFETCH(QString, change);
    QFETCH(QStringList, writes);
    QFETCH(QString, countdown);
    QFETCH(bool, startAtLogin);
    QFETCH(bool, closeBoxHides);
    Settings s;
    s.services.settings.insert("Tavrin/Misc/Timer", "15");
    frmMain& w = s.open();
    // Four ticks from an interval of 15 leave the countdown at 11, so a row where the countdown
    // restarts can be told apart from one where it runs on.
    for (int i = 0; i < 4; ++i)
        w.Timer1Tick();
    QCOMPARE(s.countdown(), "11 minutes until next run...");
    s.openSettings();
    // Words are handled in order; interval takes the next word as its text, and words.value gives
    // an empty string when there is no next word.
    const QStringList words = change.split(' ');
    for (int i = 0; i < words.size(); ++i) {
        if (words[i] == u"interval")
            s.control<QLineEdit>("txtInterval")->setText(words.value(++i));
        else if (words[i] == u"alert")
            s.control<QComboBox>("cboAlertOn")->setCurrentIndex(1);
        else if (words[i] == u"notify")
            s.control<QCheckBox>("chkNotify")->click();
        else if (words[i] == u"tray")
            s.control<QCheckBox>("chkCloseToTray")->click();
        else if (words[i] == u"login")
            s.control<QCheckBox>("chkStartAtLogin")->click();
        else if (words[i] == u"form")
            s.control<QComboBox>("cboAddressForm")->setCurrentIndex(1);
    }
    s.control<ButtonEx>("bOK")->Click();
    QVERIFY(!w.settingsWindow() || !w.settingsWindow()->isVisible());
    QCOMPARE(s.writes(), writes);
    QCOMPARE(s.countdown(), countdown);
    QCOMPARE(autostart::isOn(), startAtLogin);
    // Turning start at login on also checks the tray menu's item of that name.
    if (startAtLogin)
        QVERIFY(s.services.tray->item("Start at login")->isChecked());
    // Shows and then closes the main window: it hides in every row, and the tray shows only when
    // close to tray was chosen.
    w.show();
    w.close();
    QCOMPARE(w.isVisible(), false);
    QCOMPARE(s.services.tray->visible, closeBoxHides);
}

void TestSettingsWindow::alertOnNewTakesEffect()
{
    Settings s;
    frmMain& w = s.open();
    // Runs the one search at a count of 12; under the default alert on items this sounds once.
    s.select(0);
    w.ExecuteSelected();
    QCOMPARE(s.services.sounds.size(), 1);
    s.openSettings();
    // Index 1 of the alert list stands for the stored value new, as the eachChangeAndWhatItDoes
    // row for alert shows.
    s.control<QComboBox>("cboAlertOn")->setCurrentIndex(1);
    s.control<ButtonEx>("bOK")->Click();
    // At its count seen, the search no longer sounds; a rise does.
    w.ExecuteSelected();
    QCOMPARE(s.services.sounds.size(), 1);
    // Going from 12 to 14 gives the notice's "2 new, 14 in all".
    s.client.pages["http://h/a"] = pages::count("14");
    w.ExecuteSelected();
    QCOMPARE(s.services.sounds.size(), 2);
    QCOMPARE(s.services.notices.last().body, "2 new since you looked, 14 in all");
}

void TestSettingsWindow::addressFormTakesEffect_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("addressStart");
    // Index 0 is today's address form and 1 the classic one; the typed words brass lamp appear in
    // the first form as brass+lamp.
    QTest::newRow("today's site") << 0 << "https://www.ebay.com/sch/i.html?_nkw=brass+lamp&";
    QTest::newRow("classic") << 1 << "http://search-desc.ebay.com/search/search.dll?";
}

void TestSettingsWindow::addressFormTakesEffect()
{
    QFETCH(int, choice);
    QFETCH(QString, addressStart);
    Settings s;
    // Chosen the other way first, so that the choice under test is a change.
    s.services.settings.insert("Tavrin/Misc/AddressForm", choice == 0 ? "classic" : "today");
    frmMain& w = s.open();
    s.openSettings();
    s.control<QComboBox>("cboAddressForm")->setCurrentIndex(choice);
    s.control<ButtonEx>("bOK")->Click();
    // AddSearch's editor is found as the active modal widget, so it is filled in and confirmed
    // from a zero-delay timer that fires while AddSearch is waiting on it.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<eBay*>(QApplication::activeModalWidget());
        if (!editor)
            QFAIL("the editor is not open");
        editor->findChild<QLineEdit*>("Text1")->setText("brass lamp");
        emit editor->findChild<ButtonEx*>("Command1")->Click();
    });
    w.AddSearch();
    // The search a plus the one just added, which is row 1.
    QCOMPARE(w.model()->rowCount(), 2);
    QVERIFY2(s.row(1).address.startsWith(addressStart), qPrintable(s.row(1).address));
}

void TestSettingsWindow::withoutATrayClosingToItCantBeChosen()
{
    // Without a tray, close to tray can't be chosen, but start at login still can.
    Settings s(false);
    s.openSettings();
    QVERIFY(!s.control<QCheckBox>("chkCloseToTray")->isEnabled());
    QVERIFY(s.control<QCheckBox>("chkStartAtLogin")->isEnabled());
}

void TestSettingsWindow::disabledTextIsReadableAndSaysWhy()
{
    // With a tray the window is as it was: no reason, the controls where the table puts them.
    Settings withTray;
    SettingsWindow& plain = withTray.openSettings();
    QVERIFY(!withTray.control<QLabel>("lblNoTray"));
    const QSize plainSize = plain.size();
    // 1950 / 15 is 130 in integer division, the y position expected for the start-at-login box.
    QCOMPARE(withTray.control<QCheckBox>("chkStartAtLogin")->y(), 1950 / 15);

    Settings s(false);
    SettingsWindow& w = s.openSettings();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* box = s.control<QCheckBox>("chkCloseToTray");
    QVERIFY(!box->isEnabled());

    // The colour the box's text is drawn in, read back from its pixels, against the window's.
    const QColor background = w.palette().color(QPalette::Window);
    const QImage drawn = box->grab().toImage();
    // The right-most pixel halfway down must be the window's background colour, the colour the
    // text's contrast is then measured against.
    QCOMPARE(drawn.pixelColor(drawn.width() - 1, drawn.height() / 2), background);
    const QColor text = mostContrasting(drawn, background);
    // On failure, the message gives both colours by name and the ratio that was found.
    QVERIFY2(contrastRatio(text, background) >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3")
                            .arg(text.name(), background.name())
                            .arg(contrastRatio(text, background))));
    // Every disabled text role of the window, on the backgrounds it is drawn on.
    for (QWidget* control : w.findChildren<QWidget*>()) {
        const QPalette& p = control->palette();
        // Disabled window text and button text are measured against the window background, and
        // disabled text in edit fields against the disabled base colour it is drawn on.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
            QVERIFY2(contrastRatio(p.color(QPalette::Disabled, role), background) >= 4.5,
                     qPrintable(control->objectName()));
        QVERIFY2(contrastRatio(p.color(QPalette::Disabled, QPalette::Text),
                               p.color(QPalette::Disabled, QPalette::Base)) >= 4.5,
                 qPrintable(control->objectName()));
    }

    // The reason in words under the box's text; what lay below moved down to make room.
    auto* reason = s.control<QLabel>("lblNoTray");
    QVERIFY(reason);
    QVERIFY(reason->isVisible());
    QVERIFY(reason->text().contains(QStringLiteral("no tray")));
    // The label must start at or below the box's bottom edge and further right than the box, lie
    // wholly inside the window, and have text that fits its width.
    QVERIFY(reason->y() >= box->geometry().bottom());
    QVERIFY(reason->x() > box->x());
    QVERIFY(QRect(QPoint(), w.size()).contains(reason->geometry()));
    QVERIFY(reason->fontMetrics().horizontalAdvance(reason->text()) <= reason->width());
    // Only direct children are checked: none may overlap the reason label, and each of them, the
    // label included, must lie inside the window.
    for (QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != reason)
            QVERIFY2(!other->geometry().intersects(reason->geometry()),
                     qPrintable(other->objectName()));
        QVERIFY2(QRect(QPoint(), w.size()).contains(other->geometry()),
                 qPrintable(other->objectName()));
    }
    // 360 / 15 is 24, the extra height the reason label adds to the window.
    QCOMPARE(w.height(), plainSize.height() + 360 / 15);
    // The description that accessibility tools read is the same text as the tooltip.
    QCOMPARE(box->accessibleDescription(), box->toolTip());
}

void TestSettingsWindow::oneWindowAtATime()
{
    Settings s;
    SettingsWindow* first = &s.openSettings();
    // A second request returns the window that is already open.
    QCOMPARE(&s.openSettings(), first);
    first->close();
    // QTRY_VERIFY, since the main window may let go of its Settings window only after events are
    // processed.
    QTRY_VERIFY(!s.window->settingsWindow());
    // Closing the main window takes it along.
    s.openSettings();
    s.window->close();
    QTRY_VERIFY(!s.window->settingsWindow());
}

// QTEST_MAIN supplies main(); the moc include is needed because a Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
