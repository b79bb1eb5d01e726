// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/celldelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <limits>

namespace ui {

namespace {
bool hasFocusWithin(const QWidget* view)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == view || view->isAncestorOf(focus));
}
} // namespace

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(true);
    editor->setMaxLength(std::numeric_limits<int>::max()); // never cut a long text
    Q_UNUSED(option);
    Q_UNUSED(index);
    m_editor = editor;
    return editor;
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The current cell shows as selected only while the grid has the focus.
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if ((option.state & QStyle::State_Selected) && view && index == view->currentIndex() && !hasFocusWithin(view)) {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(QPalette::Base)); // over the row's highlight
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Tab leaves the grid for the next control instead of moving between cells.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            auto* editor = qobject_cast<QWidget*>(object);
            QWidget* view = editor ? editor->parentWidget() : nullptr;
            while (view && !qobject_cast<QAbstractItemView*>(view))
                view = view->parentWidget();
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            // At once, not after the events waiting: a key typed ahead goes to the
            // control Tab leads to, not back into the cell just left.
            if (view) {
                QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers());
                QCoreApplication::sendEvent(view, &tab);
            }
            return true;
        }
        // Enter takes the text into the cell and closes the editor at once. Qt would
        // do it after the events already waiting, so keys typed ahead while the program
        // was busy (Enter, Right, the next cell's text) would all land in this cell.
        // Then it moves on to the next cell, as a datasheet does.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (auto* editor = qobject_cast<QWidget*>(object)) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                if (m_onEnter)
                    m_onEnter();
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace ui
