#pragma once

#include "history/alerts.h"
#include "runs/addressform.h"

#include <QWidget>

class ButtonEx;
class QCheckBox;
class QComboBox;
class QLineEdit;

// What the Settings window shows and hands back.
struct SettingsValues {
    // The automatic-run interval in minutes, 0 = off: the value the Auto command sets.
    int autoRunMinutes = 0;
    history::AlertOn alertOn = history::AlertOn::Found;
    bool notify = true;
    bool closeToTray = false;
    bool startAtLogin = false;
    // The form of the addresses that Add builds.
    AddressForm addressForm = AddressForm::Today;

    bool operator==(const SettingsValues&) const = default;
};

// The program's settings in one small window: modeless, one at a time. It only collects them: OK
// says accepted() and closes, and the caller compares values() with openedWith() and acts on
// what changed; Cancel, Escape and the close box change nothing.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    // Without a tray, closing to it can't be chosen.
    SettingsWindow(const SettingsValues& values, bool hasTray, QWidget* parent = nullptr);

    const SettingsValues& openedWith() const { return m_openedWith; }
    // The controls' values; an interval box left empty keeps the interval it opened with.
    SettingsValues values() const;

signals:
    void accepted();

public slots:
    void accept();
    void cancel();

private:
    void buildControls(bool hasTray);
    void showValues(const SettingsValues& values);
    // Closing to the tray can't be chosen: the box greyed, yet readable, and the reason beside it.
    void showWhyNoTray();

    SettingsValues m_openedWith;
    QLineEdit* txtInterval = nullptr;
    QComboBox* cboAlertOn = nullptr;
    QCheckBox* chkNotify = nullptr;
    QCheckBox* chkCloseToTray = nullptr;
    QCheckBox* chkStartAtLogin = nullptr;
    QComboBox* cboAddressForm = nullptr;
    ButtonEx* bOK = nullptr;
    ButtonEx* bCancel = nullptr;
};
