// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListView>
#include <QPointer>

namespace ui {

/// The list of a line edit's completer that lets composed text through while it is open:
/// a dead key and a letter (or an input method's commit) reach the line edit as they do
/// when the list is closed. Qt's own list turns input methods off on a row that cannot
/// be edited, so a dead key typed with the list open was lost.
class CompleterPopup : public QListView {
public:
    explicit CompleterPopup(QWidget* box);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    QPointer<QWidget> m_box;
};

} // namespace ui
