/*
 * Builds the Settings window from a table of controls, then looks each control up by name into its
 * member and fills it from the values it opened with. On OK, values() reads the controls back into
 * a SettingsValues for the caller. Without a tray, the close-to-tray box is disabled and the
 * controls below it are shifted to make room for the reason. The window deletes itself once
 * closed, whether by OK, Cancel or the close box.
 */
#include "app/settingswindow.h"

#include "app/windowaccessible.h"
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "editor/controltable.h"
#include "platform/twips.h"
#include "platform/windowstyle.h"
#include "runs/autorun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>

namespace {

using controltable::ControlSpec;
using controltable::Kind;
using namespace controltable::styles;

const std::vector<ControlSpec>& controlTable()
{
    using S = QStringList;
    // Built once and shared by every window. The items of each list are in the order of their
    // index, which showValues and values() map to the enums: index 0 is Found or Today, index 1 is
    // New or Classic.
    static const std::vector<ControlSpec> controls{
        {"lblInterval", Kind::Label, S{"Minutes between automatic runs (0 to stop):"}, 240, 270,
         4200, 240, -1, WindowFont},
        {"txtInterval", Kind::TextBox, S{}, 4560, 225, 855, 285, 0, Centred, S{"lblInterval"}},
        {"lblAlertOn", Kind::Label, S{"Sound the alert when a search finds:"}, 240, 750, 3240, 240,
         -1, WindowFont},
        // The list's items in the order of history::AlertOn.
        {"cboAlertOn", Kind::List, S{"items", "new items"}, 3600, 705, 1815, 315, 1, Plain,
         S{"lblAlertOn"}},
        {"chkNotify", Kind::CheckBox, S{"Show a desktop notification with the alert"}, 240, 1230,
         5175, 255, 2},
        {"chkCloseToTray", Kind::CheckBox, S{"Keep running in the tray when the window is closed"},
         240, 1590, 5175, 255, 3},
        {"chkStartAtLogin", Kind::CheckBox, S{"Start at login, in the tray"}, 240, 1950, 5175, 255,
         4},
        {"lblAddressForm", Kind::Label, S{"Addresses of new searches:"}, 240, 2430, 2640, 240, -1,
         WindowFont},
        // The list's items in the order of AddressForm.
        {"cboAddressForm", Kind::List, S{"today's site", "classic search service"}, 3000, 2385,
         2415, 315, 5, Plain, S{"lblAddressForm"}},
        {"bCancel", Kind::Button, S{"Cancel"}, 3480, 3000, 825, 465, 7},
        {"bOK", Kind::Button, S{"OK"}, 4590, 3000, 825, 465, 6},
    };
    return controls;
}

} // namespace

SettingsWindow::SettingsWindow(const SettingsValues& values, bool hasTray, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_openedWith(values)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    windowaccessible::install();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Tavrin Settings"));
    windowstyle::applyWindowLook(this, 5655, 3705);
    buildControls(hasTray);
    showValues(values);
    txtInterval->setFocus();
}

void SettingsWindow::buildControls(bool hasTray)
{
    // Set before the controls are made, so each of them inherits the palette and its disabled text
    // stays readable.
    QPalette readable = palette();
    windowstyle::useReadableDisabledText(readable);
    setPalette(readable);
    controltable::build(this, controlTable(), controltable::Labels::InOrder);
    // The generic parameter lets one lambda fill members of different control types.
    const auto find = [this](auto*& member, const char* name) {
        controltable::find(this, member, name);
    };
    find(txtInterval, "txtInterval");
    find(cboAlertOn, "cboAlertOn");
    find(chkNotify, "chkNotify");
    find(chkCloseToTray, "chkCloseToTray");
    find(chkStartAtLogin, "chkStartAtLogin");
    find(cboAddressForm, "cboAddressForm");
    find(bOK, "bOK");
    find(bCancel, "bCancel");
    readButtonDesign(this, QStringLiteral(":/design/SettingsWindow"));

    // Whole minutes only: the box can't hold what the interval can't be.
    txtInterval->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    cboAddressForm->setToolTip(
        tr("The form of the address that Add gives a new search: today's site's search page "
           "(https://www.ebay.com/sch/i.html?...) or the classic search service's "
           "(.../search/search.dll?...). Edit and Paste keep the form an address has."));
    // Runs after every control has its place, because it moves the ones below the tray box down.
    if (!hasTray)
        showWhyNoTray();
    // Enter that no control takes for itself is OK, Escape is Cancel; a focused button presses
    // itself.
    bOK->setDefault(true);
    bCancel->setCancel(true);
    connect(bOK, &ButtonEx::Click, this, &SettingsWindow::accept);
    connect(bCancel, &ButtonEx::Click, this, &SettingsWindow::cancel);
}

void SettingsWindow::showWhyNoTray()
{
    chkCloseToTray->setEnabled(false);
    chkCloseToTray->setToolTip(tr("The desktop has no tray"));
    chkCloseToTray->setAccessibleDescription(chkCloseToTray->toolTip());

    // The reason on a line of its own under the box's text; what lies below moves down a line.
    auto* reason = new QLabel(tr("(not available: the desktop has no tray)"), this);
    reason->setObjectName(QStringLiteral("lblNoTray"));
    // The indicator's width plus its gap to the text, so the reason starts under the box's text
    // rather than under the box.
    const int indent =
        style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkCloseToTray) +
        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, chkCloseToTray);
    const int line = twipsToPixels(360);
    reason->setGeometry(chkCloseToTray->x() + indent, chkCloseToTray->y() + line,
                        chkCloseToTray->width() - indent, chkCloseToTray->height());
    // Only direct children lying below the box move, buttons included, and the fixed height grows
    // by the same line so nothing is cut off.
    for (QWidget* below : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (below != reason && below->y() > chkCloseToTray->y())
            below->move(below->x(), below->y() + line);
    setFixedHeight(height() + line);
}

void SettingsWindow::showValues(const SettingsValues& values)
{
    txtInterval->setText(QString::number(values.autoRunMinutes));
    cboAlertOn->setCurrentIndex(values.alertOn == history::AlertOn::New ? 1 : 0);
    chkNotify->setChecked(values.notify);
    chkCloseToTray->setChecked(values.closeToTray);
    chkStartAtLogin->setChecked(values.startAtLogin);
    cboAddressForm->setCurrentIndex(values.addressForm == AddressForm::Classic ? 1 : 0);
}

SettingsValues SettingsWindow::values() const
{
    SettingsValues v;
    // A negative answer stands for an interval that can't be read and keeps the one the window
    // opened with.
    const int minutes =
        autorun::intervalFromAnswer(txtInterval->text(), m_openedWith.autoRunMinutes);
    v.autoRunMinutes = minutes < 0 ? m_openedWith.autoRunMinutes : minutes;
    v.alertOn = cboAlertOn->currentIndex() == 1 ? history::AlertOn::New : history::AlertOn::Found;
    v.notify = chkNotify->isChecked();
    v.closeToTray = chkCloseToTray->isChecked();
    v.startAtLogin = chkStartAtLogin->isChecked();
    v.addressForm = cboAddressForm->currentIndex() == 1 ? AddressForm::Classic : AddressForm::Today;
    return v;
}

void SettingsWindow::accept()
{
    // Emitted before close, so slots connected to accepted still find the controls when they read
    // values().
    emit accepted();
    close();
}

void SettingsWindow::cancel()
{
    close();
}
