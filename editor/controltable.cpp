#include "editor/controltable.h"

#include "controls/buttonex/buttonex.h"
#include "editor/linklabel.h"
#include "platform/twips.h"
#include "platform/windowstyle.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <algorithm>
#include <limits>

namespace controltable {

namespace {

using namespace styles;

void paintBox(QWidget* w, bool blackText)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, windowstyle::boxColour());
    pal.setColor(QPalette::Button, windowstyle::boxColour());
    if (blackText)
        pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
}

QFont labelFontOf(unsigned style)
{
    if (style & LargeWindowFont) {
        QFont font = windowstyle::windowFont();
        font.setPointSizeF(windowstyle::labelFont().pointSizeF());
        return font;
    }
    QFont font = windowstyle::labelFont();
    if (style & Link) {
        font.setBold(true);
        font.setUnderline(true);
    }
    return font;
}

QWidget* makeLabel(const ControlSpec& spec, QWidget* parent, Labels labels)
{
    auto* label = (spec.style & Link) ? new LinkLabel(spec.text.value(0), parent)
                                      : new QLabel(spec.text.value(0), parent);
    if (!(spec.style & WindowFont))
        label->setFont(labelFontOf(spec.style));
    if (spec.style & Link) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, windowstyle::linkColour());
        label->setPalette(pal);
    }
    if (spec.style & Centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    else if (!(spec.style & FixedBox))
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(twipsRect(spec.left, spec.top, spec.width, spec.height));
    // A centred label keeps its width to centre in; the others fit their text.
    if (!(spec.style & (Centred | FixedBox)))
        label->adjustSize();
    if (labels == Labels::Beneath)
        label->lower();
    label->setObjectName(spec.name);
    return label;
}

// A line is a separator to assistive technology, which would otherwise take it for a frame.
QAccessibleInterface* lineFactory(const QString& key, QObject* object)
{
    auto* frame = qobject_cast<QFrame*>(object);
    if (key == QLatin1String("QFrame") && frame && frame->frameShape() == QFrame::HLine)
        return new QAccessibleWidget(frame, QAccessible::Separator);
    return nullptr;
}

QWidget* makeLine(const ControlSpec& spec, QWidget* parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lineFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    // The desktop has no title-bar colour to ask for; the inactive selection colour is the
    // system colour nearest to it.
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Inactive, QPalette::Highlight));
    line->setPalette(pal);
    const QPoint from(twipsToPixels(spec.left), twipsToPixels(spec.top));
    const QPoint to(twipsToPixels(spec.width), twipsToPixels(spec.height));
    line->setGeometry(from.x(), from.y(), to.x() - from.x(), to.y() - from.y() + 1);
    line->setObjectName(spec.name);
    return line;
}

// A list in report view: rows of columns under a header, one whole row selected at a time.
QTreeView* makeListView(QWidget* parent)
{
    auto* view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(16, 16));
    view->header()->setSectionsMovable(false);
    view->header()->setStretchLastSection(false);
    // The columns fill the list's outer width, a pixel more than its inside: nothing to scroll to.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Base, windowstyle::boxColour());
    view->setPalette(pal);
    return view;
}

QWidget* makeControl(const ControlSpec& spec, QWidget* parent, Labels labels)
{
    const QString caption = spec.text.value(0);
    QWidget* w = nullptr;
    switch (spec.kind) {
    case Kind::Label:
        return makeLabel(spec, parent, labels);
    case Kind::Line:
        return makeLine(spec, parent);
    case Kind::TextBox: {
        auto* box = new QLineEdit(parent);
        // A stored value goes into a box whole: Qt's default of 32,767 characters would cut a
        // longer one, and an unchanged Save would then write a different search. The list file
        // holds at most 64 MiB and no line decodes to more UTF-16 units than it has bytes, so the
        // box's own maximum cuts nothing, and needs no keeping in step with the file's.
        box->setMaxLength(std::numeric_limits<int>::max());
        // A pasted line break would split the search's lines in the list file; a one-line box
        // refuses it.
        box->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\r\\n]*")), box));
        if (spec.style & Centred)
            box->setAlignment(Qt::AlignCenter);
        paintBox(box, spec.style & BlackText);
        w = box;
        break;
    }
    case Kind::List: {
        auto* list = new QComboBox(parent);
        list->addItems(spec.text);
        paintBox(list, false);
        w = list;
        break;
    }
    case Kind::CheckBox: {
        auto* check = new QCheckBox(caption, parent);
        if (spec.style & BoxRight)
            check->setLayoutDirection(Qt::RightToLeft);
        w = check;
        break;
    }
    case Kind::Button: {
        auto* button = new ButtonEx(parent);
        button->setCaption(caption);
        w = button;
        break;
    }
    case Kind::ListView:
        w = makeListView(parent);
        break;
    }
    if (spec.style & ArialFont)
        w->setFont(windowstyle::labelFont());
    w->setGeometry(twipsRect(spec.left, spec.top, spec.width, spec.height));
    w->setObjectName(spec.name);
    return w;
}

} // namespace

void build(QWidget* window, const std::vector<ControlSpec>& table, Labels labels)
{
    std::vector<std::pair<int, QWidget*>> focusOrder;
    for (const ControlSpec& spec : table) {
        QWidget* w = makeControl(spec, window, labels);
        if (spec.tab >= 0)
            focusOrder.emplace_back(spec.tab, w);
        else
            w->setFocusPolicy(Qt::NoFocus);
    }
    std::sort(focusOrder.begin(), focusOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < focusOrder.size(); ++i)
        QWidget::setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);

    for (const ControlSpec& spec : table) {
        if (spec.labels.isEmpty())
            continue;
        auto* control = window->findChild<QWidget*>(spec.name, Qt::FindDirectChildrenOnly);
        QStringList texts;
        for (const QString& name : spec.labels) {
            auto* label = window->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
            Q_ASSERT(label && control);
            texts << label->text();
            if (!label->buddy())
                label->setBuddy(control);
        }
        control->setAccessibleName(texts.join(u' '));
    }
}

} // namespace controltable
