// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/completerpopup.h"

#include <QInputMethodEvent>

namespace ui {

CompleterPopup::CompleterPopup(QWidget* box)
    : m_box(box)
{
    setAttribute(Qt::WA_InputMethodEnabled);
}

QVariant CompleterPopup::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text being typed is the box's: the input method asks it.
    if (m_box)
        return m_box->inputMethodQuery(query);
    return QListView::inputMethodQuery(query);
}

void CompleterPopup::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    setAttribute(Qt::WA_InputMethodEnabled);
}

void CompleterPopup::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    setAttribute(Qt::WA_InputMethodEnabled);
}

void CompleterPopup::inputMethodEvent(QInputMethodEvent* event)
{
    // The completer has handed the text to the box already; the list itself takes none
    // (it would jump to a matching row).
    event->accept();
}

} // namespace ui
