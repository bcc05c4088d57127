#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

// The windows are built from tables that read like their layout tables: name, kind, text, place
// and size in twips, and place in the focus order.
namespace controltable {

enum class Kind { Label, TextBox, Line, List, CheckBox, Button, ListView };

namespace styles {
enum Style : unsigned {
    Plain = 0,
    Centred = 1,
    BlackText = 2,
    BoxRight = 4,         // check box drawn to the right of its text
    ArialFont = 8,        // a control other than a label in the labels' font
    WindowFont = 16,      // a label in the window's font rather than the labels'
    LargeWindowFont = 32, // a label in the window's face at the labels' size
    FixedBox = 64,        // a label that keeps its box rather than fitting its text
    Link = 128, // a LinkLabel in the labels' font, bold, underlined and blue, fitting its text
};
} // namespace styles

struct ControlSpec {
    QString name;
    Kind kind;
    QStringList text;  // the caption, or a list's items
    int left, top;     // twips
    int width, height; // twips; a line gives the end point of its stroke here instead
    int tab;           // place in the focus order; -1 takes no focus
    unsigned style = styles::Plain;
    // The labels that name the control, in reading order: its accessible name is their texts
    // joined by a blank, and each of them not yet naming another control becomes its buddy.
    QStringList labels = {};
};

// Whether labels sit beneath the controls made before them (where the layout overlaps them by a
// pixel here and there) or stack in the table's order like every other control.
enum class Labels { Beneath, InOrder };

// Makes the table's controls on the window, top to bottom, each named after its row, and chains
// the ones that take the focus in their tab order.
void build(QWidget* window, const std::vector<ControlSpec>& table, Labels labels);

// Points member at the window's control of that name, which build() made.
template <typename T> void find(const QObject* window, T*& member, const char* name)
{
    member = window->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(member);
}

} // namespace controltable
