// Drag and drop: what the host reports of a drag over the button, and a drag that starts from it,
// in the control's events.
#include "controls/buttonex/buttonex.h"

#include "controls/buttonex/hostinput.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Packs Qt drop actions into the control's effect bitmask: copy 1, move 2, link 4. For example,
// Copy|Move gives 3, and IgnoreAction gives 0.
int effectFromActions(Qt::DropActions a)
{
    int e = 0;
    if (a & Qt::CopyAction)
        e |= 1;
    if (a & Qt::MoveAction)
        e |= 2;
    if (a & Qt::LinkAction)
        e |= 4;
    return e;
}

// Inverse of effectFromActions. Bits other than 1, 2 and 4 are ignored, so 8 yields no actions.
Qt::DropActions actionsFromEffect(int e)
{
    Qt::DropActions a;
    if (e & 1)
        a |= Qt::CopyAction;
    if (e & 2)
        a |= Qt::MoveAction;
    if (e & 4)
        a |= Qt::LinkAction;
    return a;
}

// Picks one action from an effect mask, preferring move, then copy, then link: 3 gives MoveAction,
// 5 gives CopyAction, 0 gives IgnoreAction.
Qt::DropAction firstAction(int e)
{
    if (e & 2)
        return Qt::MoveAction;
    if (e & 1)
        return Qt::CopyAction;
    if (e & 4)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Format code passed to OLESetData. Plain text and URI lists must match exactly, every image/
// subtype shares one code, and any other type gives 0.
short dataFormat(const QString& mimeType)
{
    if (mimeType == QLatin1String("text/plain"))
        return 1;
    if (mimeType == QLatin1String("text/uri-list"))
        return 15;
    if (mimeType.startsWith(QLatin1String("image/")))
        return 2;
    return 0;
}

} // namespace

// Asks the button for data that a drag promised but did not put in yet.
class ButtonExMimeData : public QMimeData {
public:
    explicit ButtonExMimeData(ButtonEx* owner) : m_owner(owner) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (m_owner && data(mimeType).isEmpty()) {
            short format = dataFormat(mimeType);
            // Handlers receive this object and the format code, so they can store the data before
            // the base lookup below reads it.
            emit m_owner->OLESetData(this, format);
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    // Guarded pointer that reads null once the button is destroyed, so mime data that outlives the
    // button stops asking it.
    QPointer<ButtonEx> m_owner;
};

void ButtonEx::dragEnterEvent(QDragEnterEvent* e)
{
    int effect = effectFromActions(e->possibleActions());
    short button = HostInput::buttons(e->buttons());
    short shift = HostInput::shift(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    // Enter reports state 0, leave reports 1 and move reports 2.
    short state = 0;
    emit OLEDragOver(e->mimeData(), effect, button, shift, x, y, state);
    e->setDropAction(firstAction(effect));
    // The drag is refused exactly when effect has none of the copy, move or link bits. The drop
    // action and acceptance use effect as it stands after the signal.
    e->setAccepted(effect != 0);
    // Shows the hover look while a drag is over the button; dragLeaveEvent puts the up look back.
    Redraw(StateOver);
}

void ButtonEx::dragMoveEvent(QDragMoveEvent* e)
{
    int effect = effectFromActions(e->possibleActions());
    short button = HostInput::buttons(e->buttons());
    short shift = HostInput::shift(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    short state = 2;
    emit OLEDragOver(e->mimeData(), effect, button, shift, x, y, state);
    e->setDropAction(firstAction(effect));
    e->setAccepted(effect != 0);
}

void ButtonEx::dragLeaveEvent(QDragLeaveEvent*)
{
    int effect = 0;
    short button = 0;
    short shift = 0;
    float x = 0;
    float y = 0;
    short state = 1;
    // Leave carries no data, keys or position, only state 1.
    emit OLEDragOver(nullptr, effect, button, shift, x, y, state);
    Redraw(StateUp);
}

void ButtonEx::dropEvent(QDropEvent* e)
{
    int effect = effectFromActions(e->possibleActions());
    short button = HostInput::buttons(e->buttons());
    short shift = HostInput::shift(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    emit OLEDragDrop(e->mimeData(), effect, button, shift, x, y);
    e->setDropAction(firstAction(effect));
    e->setAccepted(effect != 0);
}

void ButtonEx::OLEDrag()
{
    auto* data = new ButtonExMimeData(this);
    // Only copy and move (1|2) are offered. Handlers see this mask before the drag starts.
    int allowed = 1 | 2;
    emit OLEStartDrag(data, allowed);
    // exec runs until the drag ends, so OLECompleteDrag follows the drop or the cancel. From
    // setMimeData on, QDrag owns data and deletes it with itself.
    QDrag drag(this);
    drag.setMimeData(data);
    connect(&drag, &QDrag::actionChanged, this, [this](Qt::DropAction a) {
        int effect = effectFromActions(a);
        bool defaultCursors = true;
        emit OLEGiveFeedback(effect, defaultCursors);
    });
    // A cancelled drag returns IgnoreAction, so it completes with effect 0.
    int effect = effectFromActions(drag.exec(actionsFromEffect(allowed)));
    emit OLECompleteDrag(effect);
}
