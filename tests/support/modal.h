#pragma once

#include <QApplication>
#include <QWidget>

// The modal window a step scheduled into a modal loop expects, or nullptr: any other modal window
// is closed, so that a test gone wrong fails instead of waiting on it.
template <class T> T* activeModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* wanted = qobject_cast<T*>(modal);
    if (!wanted && modal)
        modal->close();
    return wanted;
}
