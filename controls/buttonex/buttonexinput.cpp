// Input and states: what the host reports (moves, presses, keys, focus, size, access keys) turned
// into the control's look and its events. Drag and drop has a file of its own.
#include "controls/buttonex/buttonex.h"

#include "controls/buttonex/accesskey.h"
#include "controls/buttonex/hostinput.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QWindow>
#include <cmath>
#include <utility>

namespace {

const QString kMouseEnter = QStringLiteral("MouseEnter");

QPointF twips(QPointF pixels)
{
    return pixels * ButtonEx::TwipsPerPixel;
}

} // namespace

void ButtonEx::updateAccessKey()
{
    const std::optional<QString> key = accessKeyOf(m_caption);
    if (!key)
        return; // No marked key: the one set earlier stays.
    m_accessKey = *key;
    if (m_accessKeyId != 0)
        releaseShortcut(m_accessKeyId);
    m_accessKeyId = 0;
    if (!m_accessKey.isEmpty() && m_accessKey != QLatin1String("&"))
        m_accessKeyId = grabShortcut(QKeySequence::mnemonic(u'&' + m_accessKey));
}

void ButtonEx::setDefault(bool on)
{
    m_isDefault = on;
    updateHostKeys();
}

void ButtonEx::setCancel(bool on)
{
    m_isCancel = on;
    updateHostKeys();
}

// The default and cancel keys are the window's, not shortcuts: they reach the button only when
// the control that has the focus leaves them unclaimed, so that an open drop-down list keeps its
// Enter and a focused button presses itself.
void ButtonEx::updateHostKeys()
{
    QWidget* w = m_isDefault || m_isCancel ? window() : nullptr;
    if (w == this)
        w = nullptr;
    if (w == m_keyWindow)
        return;
    if (m_keyWindow)
        m_keyWindow->removeEventFilter(this);
    m_keyWindow = w;
    if (w)
        w->installEventFilter(this);
}

void ButtonEx::displayAsDefaultChanged(bool displayAsDefault)
{
    if (!displayAsDefault)
        m_focusShown = false;
    Redraw(m_currentState);
}

namespace {

bool isEnterKey(const QKeyEvent* e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
           (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isSpaceKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool ButtonEx::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Shortcut: {
        auto* se = static_cast<QShortcutEvent*>(e);
        if (m_accessKeyId != 0 && se->shortcutId() == m_accessKeyId) {
            emit Click();
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride: {
        // Enter and Space on a focused button press it, whatever the window binds them to.
        auto* ke = static_cast<QKeyEvent*>(e);
        if (isEnterKey(ke) || isSpaceKey(ke)) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::ParentChange:
        updateHostKeys();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool ButtonEx::hostKey(QKeyEvent* e)
{
    const bool ours = (m_isDefault && isEnterKey(e)) || (m_isCancel && e->key() == Qt::Key_Escape &&
                                                         e->modifiers() == Qt::NoModifier);
    if (!ours || !isVisible() || !isEnabled())
        return false;
    e->accept();
    emit Click();
    return true;
}

void ButtonEx::raiseCrossing(const char* name)
{
    const QString n = QLatin1String(name);
    if (m_lastCrossing == n)
        return;
    m_lastCrossing = n;
    if (n == kMouseEnter)
        emit MouseEnter();
    else
        emit MouseExit();
}

void ButtonEx::moveRule(int button, int shift, QPointF pos)
{
    if (m_userMode && !m_polling) {
        // The first move only starts the hover tracking; the over look waits for the next.
        m_polling = true;
    } else if (button == 0) {
        if (m_currentState != StateOver)
            Redraw(StateOver);
    } else if (button == 1) {
        if (m_currentState != StateDown)
            Redraw(StateDown);
    }
    if (insideBox(pos)) {
        raiseCrossing("MouseEnter");
        const QPointF t = twips(QPointF(std::floor(pos.x()), std::floor(pos.y())));
        emit MouseMove(short(button), short(shift), float(t.x()), float(t.y()));
    }
}

bool ButtonEx::insideBox(QPointF pos) const
{
    const int x = int(std::floor(pos.x()));
    const int y = int(std::floor(pos.y()));
    return x >= 0 && x <= width() && y >= 0 && y <= height();
}

// What the hover poll does when it finds the pointer outside: stop, raise MouseExit, show the
// control at rest. The host tells us through its leave notice, through the window's moves while
// the pointer is off the widget but in the box, and through moves reported while a button holds
// the pointer, so nothing needs to tick while the pointer rests.
void ButtonEx::pollTick(bool outside)
{
    if (!m_polling || !outside)
        return;
    stopPolling();
    raiseCrossing("MouseExit");
    if (m_currentState != StateUp)
        Redraw(StateUp);
}

void ButtonEx::stopPolling()
{
    m_polling = false;
    stopWatchingWindow();
}

void ButtonEx::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    const bool outside = !insideBox(pos);
    // The pointer got outside before the host reported this move.
    pollTick(outside);
    moveRule(HostInput::buttons(e->buttons()), HostInput::shift(e->modifiers()), pos);
    pollTick(outside);
    e->accept();
}

void ButtonEx::mousePressEvent(QMouseEvent* e)
{
    const short button = HostInput::buttons(e->button());
    // A click on the button says the mouse is in use: its keyboard outline goes.
    const bool outlined = std::exchange(m_keyboardFocus, false);
    if (outlined && button != 1)
        Redraw(m_currentState);
    if (button == 1) {
        m_pressedHere = true;
        m_value = m_currentState == StateDown ? 1 : 0;
        Redraw(StateDown);
    }
    const QPointF t = twips(QPointF(std::floor(e->position().x()), std::floor(e->position().y())));
    emit MouseDown(button, HostInput::shift(e->modifiers()), float(t.x()), float(t.y()));
    e->accept();
}

void ButtonEx::mouseReleaseEvent(QMouseEvent* e)
{
    const short button = HostInput::buttons(e->button());
    if (button == 1) {
        stopPolling();
        Redraw(StateUp);
    }
    const QPointF t = twips(QPointF(std::floor(e->position().x()), std::floor(e->position().y())));
    emit MouseUp(button, HostInput::shift(e->modifiers()), float(t.x()), float(t.y()));
    if (button == 1 && m_pressedHere) {
        m_pressedHere = false;
        if (rect().contains(e->position().toPoint()))
            emit Click();
    }
    e->accept();
}

void ButtonEx::click()
{
    if (!isEnabled())
        return;
    // The press rule and the release rule of the primary button, then the click.
    m_value = m_currentState == StateDown ? 1 : 0;
    Redraw(StateDown);
    stopPolling();
    Redraw(StateUp);
    if (QAccessible::isActive() && m_style == 1) {
        QAccessible::State pressed;
        pressed.pressed = true;
        QAccessibleStateChangeEvent event(this, pressed);
        QAccessible::updateAccessibility(&event);
    }
    emit Click();
}

void ButtonEx::enterEvent(QEnterEvent* e)
{
    stopWatchingWindow();
    QWidget::enterEvent(e);
}

// Qt's leave notice comes as soon as the pointer is off the widget's pixels; the control's box
// reaches one pixel further right and down and keeps a skin's cut-out parts. While the pointer
// is still in the box, the window's moves tell when it really leaves.
void ButtonEx::leaveEvent(QEvent* e)
{
    if (m_polling && insideBox(mapFromGlobal(QCursor::pos())))
        watchWindow();
    else
        pollTick(true);
    QWidget::leaveEvent(e);
}

void ButtonEx::watchWindow()
{
    QWindow* w = window()->windowHandle();
    if (!w) {
        pollTick(true);
        return;
    }
    // The window's moves stop when the pointer leaves past its edge, or when a modal window or a
    // popup takes the input; a coarse look at the pointer then tells when it has really gone.
    if (m_watchedWindow != w) {
        stopWatchingWindow();
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    if (!m_leaveCheck.isActive())
        m_leaveCheck.start(LeaveCheckMs, this);
}

void ButtonEx::stopWatchingWindow()
{
    m_leaveCheck.stop();
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow.clear();
}

void ButtonEx::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_leaveCheck.timerId()) {
        QWidget::timerEvent(e);
        return;
    }
    ++m_leaveChecks;
    pollTick(!insideBox(mapFromGlobal(QCursor::pos())));
}

bool ButtonEx::eventFilter(QObject* watched, QEvent* e)
{
    // A key that no control of the window took for itself.
    if (watched == m_keyWindow && e->type() == QEvent::KeyPress &&
        hostKey(static_cast<QKeyEvent*>(e)))
        return true;
    if (watched == m_watchedWindow) {
        if (e->type() == QEvent::MouseMove) {
            const auto* me = static_cast<QMouseEvent*>(e);
            pollTick(!insideBox(mapFromGlobal(me->globalPosition())));
        } else if (e->type() == QEvent::Leave) {
            pollTick(!insideBox(mapFromGlobal(QCursor::pos())));
        }
    }
    return QWidget::eventFilter(watched, e);
}

void ButtonEx::keyPressEvent(QKeyEvent* e)
{
    const short shift = HostInput::shift(e->modifiers());
    emit KeyDown(HostInput::keyCode(*e), shift);
    // KeyPress is for the characters of the program's 8-bit code page, with their byte there.
    if (const int ascii = HostInput::keyAscii(*e); ascii >= 0)
        emit KeyPress(short(ascii));
    // As a push button does: Enter presses at once, Space when it is let go.
    if (isEnterKey(e)) {
        e->accept();
        emit Click();
        return;
    }
    if (isSpaceKey(e)) {
        if (!e->isAutoRepeat())
            m_spaceDown = true;
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ButtonEx::keyReleaseEvent(QKeyEvent* e)
{
    emit KeyUp(HostInput::keyCode(*e), HostInput::shift(e->modifiers()));
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        e->accept();
        emit Click();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

namespace {

// The focus returns where it was, as the user left it: the window comes back to the front, or a
// menu closes.
bool focusReturns(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

void ButtonEx::focusInEvent(QFocusEvent* e)
{
    if (!focusReturns(e->reason()))
        m_keyboardFocus = e->reason() == Qt::TabFocusReason ||
                          e->reason() == Qt::BacktabFocusReason ||
                          e->reason() == Qt::ShortcutFocusReason;
    m_focusShown = true;
    Redraw(m_currentState);
    QWidget::focusInEvent(e);
}

void ButtonEx::focusOutEvent(QFocusEvent* e)
{
    m_spaceDown = false;
    if (!focusReturns(e->reason()))
        m_keyboardFocus = false;
    m_focusShown = false;
    Redraw(m_currentState);
    QWidget::focusOutEvent(e);
}

void ButtonEx::changeEvent(QEvent* e)
{
    // A plain QWidget::setEnabled on this button takes the property's path.
    if (e->type() == QEvent::EnabledChange && !m_syncingEnabled &&
        testAttribute(Qt::WA_ForceDisabled) == m_enabled)
        setEnabled(!testAttribute(Qt::WA_ForceDisabled));
    QWidget::changeEvent(e);
}

void ButtonEx::resizeEvent(QResizeEvent* e)
{
    m_resizeSeen = true;
    QWidget::resizeEvent(e);
    sizeNotice();
}

void ButtonEx::sizeNotice()
{
    Redraw(StateUp);
    emit Resize();
}
