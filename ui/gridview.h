// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QTableView>

class QHeaderView;
class QItemSelectionModel;

namespace ui {

class CellDelegate;
class Grid;
class StationModel;

/// The table of the grid: cells that open on a typed key, record selectors, Enter
/// that moves on as a datasheet does, and the grid's keys (copy, paste, undo, Del,
/// Esc, Ctrl+A, Ctrl+End). What a key or a move means for the rows is the grid's.
class GridView : public QTableView {
public:
    GridView(Grid& grid, StationModel& model);

    void setSelectionModel(QItemSelectionModel* selection) override;

    /// The cell editor, while one is open.
    QWidget* openEditor() const;
    /// Commits the open editor's text to the model and closes the editor.
    void finishEditing();
    /// Goes back to a cell (after the current event) and opens its editor.
    void reopen(const QModelIndex& index, bool withEditor = true);
    /// Whether a reopen() is waiting to run.
    bool reopening() const { return m_reopenQueued; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// A data grid never jumps to another row on a typed letter.
    void keyboardSearch(const QString& search) override { Q_UNUSED(search); }
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void setUpSelectors(QHeaderView* selectors, int rowHeight);
    static bool typesText(const QKeyEvent& event);
    /// Opens the current cell's editor and hands it `event` (a key or a composed text).
    bool openEditorWith(QEvent* event);
    /// Enter goes to the next cell on the right; from the last column to the station of
    /// the next row (the new-row line after the last row).
    void moveAfterEnter();

    Grid& m_grid;
    StationModel& m_model;
    CellDelegate* m_delegate = nullptr;
    bool m_reverting = false;
    bool m_reopenQueued = false;
    bool m_wasBig = false; ///< the set before the reset was a big one
    QPointer<QItemSelectionModel> m_captionSelection; ///< the column captions' own, empty
};

} // namespace ui
