#pragma once

#include "ui/messages.h"

#include <QFrame>

#include <functional>

class QLabel;
class QTableView;

namespace store {

class DataSource;
class GridView;
class StationModel;

/// The station grid: a caption bar over a table of the selected set with record
/// selectors and a new-row line. Edits are written when the user leaves a row;
/// refused values and refused writes are reported and keep the row pending.
class Grid : public QFrame {
    Q_OBJECT
public:
    explicit Grid(DataSource& source, QWidget* parent = nullptr);
    ~Grid() override;

    StationModel* model() const { return m_model; }
    QTableView* view() const;
    QLabel* captionBar() const { return m_caption; }

    /// The current column, by index (0 nome, 1 posto, 2 rio, 3 area, 4 vazao).
    int col() const;
    void setCol(int column);
    /// The text of the current cell; writing it on the new-row line starts a new row.
    QString text() const;
    void setText(const QString& text);

    /// Closes an open cell editor and writes the pending row. Returns false, after
    /// telling the user why, when the row could not be written; it stays pending.
    bool commitPending();
    /// Closes an open cell editor, keeping its text in the pending row; writes nothing.
    void finishEditing();
    /// Goes to a cell and opens its editor (after the current event).
    void editCell(int row, int column);

    /// Replaces how problems are told to the user (a message box by default);
    /// `messages` must outlive the grid.
    void setMessages(ui::Messages& messages);
    void report(const QString& message) const;

Q_SIGNALS:
    /// The user started a new row in the new-row line.
    void OnAddNew();

private:
    friend class GridView;
    void writeOnLeaving();
    QLabel* m_caption = nullptr;
    GridView* m_view = nullptr;
    StationModel* m_model = nullptr;
    ui::Messages* m_messages = &ui::messageBoxes();
};

} // namespace store
