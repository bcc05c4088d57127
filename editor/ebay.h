#pragma once

#include "editor/searchcriteria.h"
#include "editor/todaysform.h"
#include "runs/addressform.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class ButtonEx;
class DesktopServices;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The modal window in which the user sets the criteria of one search. It hands its result back
// through the caller's two texts: on Save the search's name and address, on Cancel or the close
// box an empty name (the address is then left alone). A new search is saved in the form the
// window is given; one read by ParseURL keeps the form its address has.
class eBay : public QDialog {
    Q_OBJECT

public:
    eBay(DesktopServices& services, QString& searchName, QString& searchURL,
         QWidget* parent = nullptr, AddressForm form = AddressForm::Today);

    // Sets the controls from a stored search; call it before the window is shown. An address of
    // today's form is read as such, any other by the classic reader.
    void ParseURL(const QString& name, const QString& address);

    SearchCriteria criteria() const;
    // The form Save writes.
    AddressForm addressForm() const { return m_form; }

public slots:
    void save();
    void cancel();
    void reject() override;

private:
    void buildControls();
    void load();
    void setCriteria(const SearchCriteria& c);
    void categorySelected(int index);
    // The tooltips of the criteria that today's form leaves out.
    void showFormTips();

    DesktopServices& m_services;
    QString& m_searchName;
    QString& m_searchURL;
    QStringList CategoryNumbers;
    AddressForm m_form;
    // An Edit of today's form: the address as it stood and what the window showed of it.
    std::optional<TodaysAddress> m_todays;
    SearchCriteria m_shown;

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* txtDisMiles = nullptr;
    QLineEdit* txtZip = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QComboBox* Combo3 = nullptr;
    QComboBox* Combo4 = nullptr;
    QComboBox* Combo5 = nullptr;
    QComboBox* Combo6 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* CheckDis = nullptr;
    ButtonEx* Command1 = nullptr;
    ButtonEx* ButtonEx1 = nullptr;
};
