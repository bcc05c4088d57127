#include "buttonex.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ButtonEx::ButtonEx(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    resize(80, 24);
}

void ButtonEx::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

QSize ButtonEx::sizeHint() const
{
    return {80, 24};
}

void ButtonEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_pressed ? palette().dark() : palette().button());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QString text = m_caption;
    text.remove(u'&');
    p.drawText(rect(), Qt::AlignCenter, text);
}

void ButtonEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void ButtonEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        emit Click();
}

void ButtonEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        emit Click();
        return;
    }
    QWidget::keyPressEvent(event);
}
