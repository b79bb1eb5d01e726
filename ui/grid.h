// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/datasource.h"
#include "store/undohistory.h"
#include "ui/messages.h"

#include <QFrame>
#include <QVector>

class QLabel;
class QModelIndex;
class QTableView;

namespace ui {

class GridView;
class StationModel;
class TabTextWriter;

/// The station grid: a caption bar over a table of the selected set with record
/// selectors and a new-row line. Edits are written when the user leaves a row;
/// refused values and refused writes are reported and keep the row pending.
class Grid : public QFrame {
    Q_OBJECT
public:
    explicit Grid(store::DataSource& source, QWidget* parent = nullptr);
    ~Grid() override;

    StationModel* model() const { return m_model; }
    QTableView* view() const;
    QLabel* captionBar() const { return m_caption; }

    /// The current column, by index (0 nome, 1 posto, 2 rio, 3 area, 4 vazao).
    int col() const;
    void setCol(int column);
    /// The text of the current cell; writing it on the new-row line starts a new row.
    /// What is written here is the program's, not the user's: a new row that holds
    /// nothing else is dropped when left, never written.
    QString text() const;
    void setText(const QString& text);

    /// How the user leaves the row being edited.
    enum class Leaving {
        ToAnotherRow,    ///< the current cell moved to another row
        OutOfTheGrid,    ///< the focus went to another control of the window
        BeforeOtherWork, ///< a command (a lookup, the chart, Sair, a paste, a delete) or an
                         ///< edit of another row needs the row written first
    };
    /// Leaving the row being edited writes it: the one rule for every way of leaving.
    /// A blank new row is dropped instead. A value its column refused is never written:
    /// the user is sent back to it (told again unless the focus left the grid, told when
    /// it was typed). A refused write is told and the row stays pending; leaving it for
    /// another row goes back to `from`. Returns whether no row is pending any more.
    bool leaveRow(Leaving how, const QModelIndex& from);

    /// Closes an open cell editor and writes the pending row, as a command leaves it.
    /// Returns false, after telling the user why, when the row could not be written; it
    /// stays pending.
    bool commitPending();
    /// Closes an open cell editor, keeping its text in the pending row; writes nothing.
    void finishEditing();
    /// Goes to a cell and opens its editor (after the current event).
    void editCell(int row, int column);

    /// Puts the selected rows (record selectors), the selected cells or the current
    /// cell on the clipboard as tab-separated text and as CSV.
    void copy();
    /// A copy that runs longer than `showAfterMs` shows its progress, and paints the
    /// window and takes Esc at least every `everyMs` (100 and 25 unless set; tests set less).
    void setCopyProgress(int showAfterMs, int everyMs);
    /// Pastes clipboard text at the current cell: over the cells from there
    /// rightwards and downwards (asking first when filled cells would change), new rows
    /// of the set past the last row or on the new-row line. Checked first and written
    /// in one transaction, or not at all. Returns whether anything was written.
    bool paste(const QString& text);
    /// Undoes the last delete, paste or row edit done in the current set; an unwritten
    /// row loses its edits instead. Returns whether anything was undone.
    bool undo();
    /// Writes changes of rows read and new rows of the current set in one transaction, on
    /// the data source's rule (a row is changed only while the file holds it as it was
    /// read), as a paste does: the grid shows the rows again, selects those written (the
    /// current cell in `column`) and can undo the write as `action`. A refused write is
    /// told to the user. Returns whether anything was written.
    bool writeRows(const QVector<store::DataSource::RowUpdate>& updates, const QVector<QVariantMap>& inserts,
                   const QString& action, int column);
    /// Forgets every action there was to undo: another database was opened on purpose.
    void forgetHistory();

    /// Replaces how problems are told to the user (a message box by default);
    /// `messages` must outlive the grid.
    void setMessages(ui::Messages& messages);
    void report(const QString& message) const;
    /// Where the data source's notices go instead of a message box: `shown` returns true
    /// when it showed the notice itself (the window's status area, for a server).
    void setNoticeShown(std::function<bool(const QString&)> shown) { m_noticeShown = std::move(shown); }

Q_SIGNALS:
    /// The user started a new row in the new-row line.
    void OnAddNew();

private:
    friend class GridView;
    void writeOnLeaving();
    /// Deletes the rows selected whole (Del), to be undone as one action.
    void deleteSelectedRows();
    /// Writes as writeRows() does, opening `record` (set and action) for the undo.
    bool write(const QVector<store::DataSource::RowUpdate>& updates, const QVector<QVariantMap>& inserts,
               store::UndoRecord record, int column);
    bool m_leaving = false; ///< the focus left the grid; its write not yet tried
    std::function<bool(const QString&)> m_noticeShown;
    QLabel* m_caption = nullptr;
    GridView* m_view = nullptr;
    StationModel* m_model = nullptr;
    ui::Messages* m_messages = &ui::messageBoxes();
    store::DataSource* m_source = nullptr;
    store::UndoHistory m_history;
    void remember(store::UndoRecord record);
    void selectRows(const QVector<int>& rows, int column);
    /// The rows selected whole (record selectors, Ctrl+A), ascending, without the new-row line.
    QVector<int> selectedRowIndices() const;
    int m_progressAfter = 100;
    int m_progressEvery = 25;
};

} // namespace ui
