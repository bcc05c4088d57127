/*
 * Runs the window-modal dialog in which one saved search is added or edited. The constructor
 * builds the controls from the layout table, binds the named ones to members, sets the defaults
 * and shows the tips for its address form. ParseURL, which needs those controls, picks the form
 * from a stored address and fills the controls from it. Save reads the controls back into criteria
 * and checks them. It then writes the name and an address in the chosen form into the caller's
 * strings, and accepts; Cancel and the close box clear the name instead.
 */
#include "editor/ebay.h"

#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "editor/addressbuilder.h"
#include "editor/addressreader.h"
#include "editor/categorytable.h"
#include "editor/controltable.h"
#include "platform/desktopservices.h"
#include "platform/windowstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <vector>

namespace {

using controltable::ControlSpec;
using controltable::Kind;
using namespace controltable::styles;

// Read top to bottom as the window is laid out. The last column names the labels that name a
// box, list or check box for assistive technology; the check boxes with a caption are named by it,
// and the match list by the choice it shows.
const std::vector<ControlSpec>& controlTable()
{
    using S = QStringList;
    // Focus places need not be contiguous, because build sorts them: Text1 (0) comes first, then
    // the name box (1), with the checks and buttons at 21 and above after the boxes. Line1's width
    // and height hold its end point (8400, 840), level with its start, so it becomes a horizontal
    // stroke one pixel high.
    static const std::vector<ControlSpec> controls{
        {"Label1", Kind::Label, S{"Name of this search:"}, 240, 240, 1800, 240, -1},
        {"Text5", Kind::TextBox, S{}, 2160, 240, 5895, 285, 1, BlackText, S{"Label1"}},
        {"Line1", Kind::Line, S{}, 120, 840, 8400, 840, -1},
        {"Label2", Kind::Label, S{"Words in Title (required):"}, 240, 960, 2130, 240, -1},
        {"Text1", Kind::TextBox, S{}, 240, 1200, 3495, 285, 0, BlackText, S{"Label2"}},
        {"Combo1", Kind::List, S{"All of these words", "Any of these words", "Exact Phrase"}, 3840,
         1200, 2295, 315, 2},
        {"Check1", Kind::CheckBox, S{"Search titles and descriptions"}, 240, 1560, 3855, 255, 21},
        {"Label3", Kind::Label, S{"Words to Exclude:"}, 240, 1920, 1620, 240, -1},
        {"Text2", Kind::TextBox, S{}, 240, 2160, 3495, 285, 3, BlackText, S{"Label3"}},
        {"Label12", Kind::Label, S{"Select Category:"}, 4380, 2160, 1455, 240, -1},
        {"Combo2", Kind::List, S{}, 5880, 2160, 2295, 315, 23, Plain, S{"Label12"}},
        {"Label4", Kind::Label, S{"or Enter Category#"}, 4200, 2520, 1635, 240, -1},
        {"Text6", Kind::TextBox, S{}, 5880, 2520, 2295, 285, 22, Plain, S{"Label4"}},
        {"Label5", Kind::Label, S{"Country:"}, 240, 2640, 735, 240, -1},
        {"Combo3", Kind::List, S{"Any Country", "United Kingdom", "United States", "Germany"}, 240,
         2880, 1815, 315, 4, Plain, S{"Label5"}},
        {"Label10", Kind::Label, S{"Auction Currency:"}, 4275, 3000, 1560, 240, -1},
        {"Combo5", Kind::List, S{"Pound Sterling", "U.S. Dollar", "Any currency"}, 5880, 3000, 2295,
         315, 8, Plain, S{"Label10"}},
        {"Label6", Kind::Label, S{"Price Range:"}, 240, 3360, 1125, 240, -1},
        {"Label11", Kind::Label, S{"Sort By:"}, 5115, 3480, 720, 240, -1},
        {"Combo6", Kind::List,
         S{"Items ending first", "Newly listed items first", "Lowest prices first",
           "Highest prices first"},
         5880, 3480, 2295, 315, 9, Plain, S{"Label11"}},
        {"Label7", Kind::Label, S{"Between"}, 240, 3720, 750, 240, -1},
        {"Text3", Kind::TextBox, S{}, 1080, 3720, 615, 285, 5, Centred, S{"Label6", "Label7"}},
        {"Label8", Kind::Label, S{"and"}, 1800, 3720, 315, 240, -1},
        {"Text4", Kind::TextBox, S{}, 2160, 3720, 615, 285, 6, Centred, S{"Label6", "Label8"}},
        {"Check2", Kind::CheckBox, S{"Sound alert if a match is found"}, 5160, 4080, 3015, 255, 27,
         BoxRight | ArialFont},
        {"Label13", Kind::Label, S{"Items near me:"}, 240, 4200, 1305, 240, -1},
        {"Label14", Kind::Label, S{"(Zip or Postal Code)"}, 3240, 4320, 1725, 240, -1},
        {"CheckDis", Kind::CheckBox, S{}, 240, 4560, 255, 255, 31, Plain, S{"Label13"}},
        {"Label15", Kind::Label, S{"Items within"}, 600, 4560, 1155, 240, -1, Centred},
        {"txtDisMiles", Kind::TextBox, S{}, 1800, 4560, 615, 285, 34, Centred,
         S{"Label15", "Label16"}},
        {"Label16", Kind::Label, S{"miles of"}, 2400, 4560, 915, 240, -1, Centred},
        {"txtZip", Kind::TextBox, S{}, 3360, 4560, 1455, 285, 29, Centred, S{"Label14"}},
        {"Label9", Kind::Label, S{"Notify me about:"}, 240, 5040, 1425, 240, -1},
        {"ButtonEx1", Kind::Button, S{"Cancel"}, 6240, 5160, 825, 465, 26},
        {"Command1", Kind::Button, S{"Save"}, 7320, 5160, 825, 465, 25},
        {"Combo4", Kind::List,
         S{"All items", "All items including picture preview", "Gallery items only"}, 240, 5280,
         3255, 315, 7, Plain, S{"Label9"}},
    };
    return controls;
}

} // namespace

// searchName and searchURL are the caller's strings, written by save and cleared by reject, so
// they must outlive the dialog.
eBay::eBay(DesktopServices& services, QString& searchName, QString& searchURL, QWidget* parent,
           AddressForm form)
    : QDialog(parent), m_services(services), m_searchName(searchName), m_searchURL(searchURL),
      m_form(form)
{
    setWindowTitle(QStringLiteral("Tavrin -- eBay Auction Watcher"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::WindowModal);
    windowstyle::applyWindowLook(this, 8505, 5790);

    // The controls must exist before load fills them and before showFormTips reaches Combo4 and
    // Combo5 through their members.
    buildControls();
    load();
    showFormTips();
    Text1->setFocus();
}

void eBay::showFormTips()
{
    // For the classic form both tips are empty, which clears any tip set by an earlier call.
    // ParseURL calls this again after it may have switched the form.
    const bool today = m_form == AddressForm::Today;
    const QString currency =
        today ? QStringLiteral("Today's site has no auction currency: this search's address "
                               "leaves it out")
              : QString();
    const QString kind = today ? QStringLiteral("Today's site has no such listing kinds: this "
                                                "search's address leaves them out")
                               : QString();
    for (QWidget* w :
         {static_cast<QWidget*>(Combo5), findChild<QWidget*>(QStringLiteral("Label10"))})
        w->setToolTip(currency);
    for (QWidget* w :
         {static_cast<QWidget*>(Combo4), findChild<QWidget*>(QStringLiteral("Label9"))})
        w->setToolTip(kind);
}

void eBay::buildControls()
{
    // Labels sit beneath the other controls, as they overlap them by a pixel here and there.
    controltable::build(this, controlTable(), controltable::Labels::Beneath);

    // Each call of this generic lambda deduces the member's own pointer type, so findChild looks
    // for a control of exactly that type. A name that isn't found trips the assert in debug
    // builds.
    const auto find = [this](auto*& member, const char* name) {
        controltable::find(this, member, name);
    };
    find(Text1, "Text1");
    find(Text2, "Text2");
    find(Text3, "Text3");
    find(Text4, "Text4");
    find(Text5, "Text5");
    find(Text6, "Text6");
    find(txtDisMiles, "txtDisMiles");
    find(txtZip, "txtZip");
    find(Combo1, "Combo1");
    find(Combo2, "Combo2");
    find(Combo3, "Combo3");
    find(Combo4, "Combo4");
    find(Combo5, "Combo5");
    find(Combo6, "Combo6");
    find(Check1, "Check1");
    find(Check2, "Check2");
    find(CheckDis, "CheckDis");
    find(Command1, "Command1");
    find(ButtonEx1, "ButtonEx1");
    // "Computers & Office Products" is wider than the list in the window font; the narrow cut of
    // the labels' face shows it whole.
    Combo2->setFont(windowstyle::narrowListFont());

    // The buttons' looks come from the window's stored design.
    readButtonDesign(this, QStringLiteral(":/design/eBay"));
    // Enter that no control takes for itself saves, as the default button of a dialog does: a
    // focused button presses itself, an open list only chooses its item.
    Command1->setDefault(true);
    // Escape that no control takes for itself cancels, as Cancel does (an open list only closes).
    ButtonEx1->setCancel(true);
    connect(Command1, &ButtonEx::Click, this, &eBay::save);
    connect(ButtonEx1, &ButtonEx::Click, this, &eBay::cancel);
}

void eBay::load()
{
    // CategoryNumbers grows in step with the list's items, so a list index is also an index into
    // it, which categorySelected relies on.
    for (const CategoryRow& row : categoryTable()) {
        Combo2->addItem(row.text);
        CategoryNumbers << row.number;
    }
    // Start with nothing chosen, so that choosing the first category below counts as a change.
    Combo2->setCurrentIndex(-1);
    // The connection comes only after the items are added, so the automatic selection of item 0
    // during the first addItem writes no number.
    connect(Combo2, &QComboBox::currentIndexChanged, this, &eBay::categorySelected);

    // The defaults are the first match mode, listing kind and sort order, category 0 (which writes
    // "0" into the number box), United States and Any currency. Descriptions are searched.
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(0);
    Combo3->setCurrentIndex(2);
    Combo4->setCurrentIndex(0);
    Combo5->setCurrentIndex(2);
    Combo6->setCurrentIndex(0);
    Check1->setChecked(true);
}

void eBay::categorySelected(int index)
{
    // Index -1, as when the list is cleared, leaves the box alone. Any other choice overwrites a
    // number the user typed.
    if (index >= 0 && index < CategoryNumbers.size())
        Text6->setText(CategoryNumbers[index]);
}

SearchCriteria eBay::criteria() const
{
    // Indices are read as they stand, so a list with nothing chosen gives -1, which the builder's
    // lookups turn into empty codes.
    SearchCriteria c;
    c.name = Text5->text();
    c.title = Text1->text();
    c.matchMode = Combo1->currentIndex();
    c.searchDescriptions = Check1->isChecked();
    c.excludedWords = Text2->text();
    c.category = Combo2->currentIndex();
    c.categoryNumber = Text6->text();
    c.country = Combo3->currentIndex();
    c.currency = Combo5->currentIndex();
    c.sortOrder = Combo6->currentIndex();
    c.lowestPrice = Text3->text();
    c.highestPrice = Text4->text();
    c.listingKind = Combo4->currentIndex();
    c.soundAlert = Check2->isChecked();
    c.byDistance = CheckDis->isChecked();
    c.distance = txtDisMiles->text();
    c.postalCode = txtZip->text();
    return c;
}

void eBay::setCriteria(const SearchCriteria& c)
{
    Text5->setText(c.name);
    Check2->setChecked(c.soundAlert);
    Text1->setText(c.title);
    Check1->setChecked(c.searchDescriptions);
    Text2->setText(c.excludedWords);
    Combo1->setCurrentIndex(c.matchMode);
    // Choosing the category writes its number; the number read back then stands, known or not.
    Combo2->setCurrentIndex(c.category);
    Text6->setText(c.categoryNumber);
    Combo3->setCurrentIndex(c.country);
    Combo5->setCurrentIndex(c.currency);
    Text3->setText(c.lowestPrice);
    Text4->setText(c.highestPrice);
    Combo6->setCurrentIndex(c.sortOrder);
    Combo4->setCurrentIndex(c.listingKind);
    CheckDis->setChecked(c.byDistance);
    txtDisMiles->setText(c.distance);
    txtZip->setText(c.postalCode);
}

void eBay::ParseURL(const QString& name, const QString& address)
{
    // The address is tried in today's form first; anything else is read as classic, with no
    // further test.
    m_todays = TodaysAddress::parse(address);
    if (m_todays) {
        m_form = AddressForm::Today;
        setCriteria(m_todays->criteria(name, criteria()));
        // What the controls show, which a criterion's change is measured from.
        m_shown = criteria();
    } else {
        // The form follows the stored address, not the constructor's argument, so Save rebuilds in
        // the form the search was stored in.
        m_form = AddressForm::Classic;
        // The controls' current criteria are the starting point, so a match mode, currency, sort
        // order or listing kind that the address lacks, or codes unknown, keeps what the window
        // shows. Country instead falls to Germany.
        setCriteria(parseSearchAddress(name, address, criteria()));
    }
    showFormTips();
}

void eBay::save()
{
    // Nothing is stored until every check passes. On a problem the message is shown, the box at
    // fault takes the focus, and the dialog stays open.
    const SearchCriteria c = criteria();
    if (const auto problem = checkCriteria(c)) {
        m_services.ShowMessage(this, problem->message);
        switch (problem->field) {
        case CriteriaField::Distance:
            txtDisMiles->setFocus();
            break;
        case CriteriaField::PostalCode:
            txtZip->setFocus();
            break;
        case CriteriaField::Title:
            Text1->setFocus();
            break;
        }
        return;
    }
    m_searchName = searchNameOf(c);
    // The address follows the form. Classic criteria are rebuilt whole, and a read today's address
    // is rewritten against the snapshot m_shown taken when it was filled in. A today's search with
    // nothing read is built fresh.
    if (m_form == AddressForm::Classic)
        m_searchURL = buildSearchAddress(c);
    else if (m_todays)
        m_searchURL = m_todays->rewritten(m_shown, c);
    else
        m_searchURL = buildTodaysAddress(c);
    accept();
}

void eBay::cancel()
{
    reject();
}

void eBay::reject()
{
    // Cancel and the close box both end here; the caller reads an empty name as a cancel.
    m_searchName.clear();
    // The name is already empty when the base class ends the dialog and its result reaches the
    // caller.
    QDialog::reject();
}
