// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace ui {

/// The grid's cell editor factory: a line edit that never cuts a long text, the one
/// open editor remembered; Tab leaves the grid, Enter takes the text at once and moves
/// on; the current cell shows as selected only while the grid has the focus.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* editor() const { return m_editor; }
    /// Called after Enter has closed the editor.
    void setOnEnter(std::function<void()> onEnter) { m_onEnter = std::move(onEnter); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QPointer<QWidget> m_editor;
    std::function<void()> m_onEnter;
};

} // namespace ui
