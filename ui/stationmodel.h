// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/datasource.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace ui {

/// The selected station set as the grid shows it: the five station columns of every
/// row, then the new-row line. Edits collect in one pending row and reach the
/// database only through commitPending(); a number a numeric column cannot take (not
/// a number, out of range, or negative) is kept as typed, flagged, and never written.
class StationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 5;

    explicit StationModel(store::DataSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// The set is read a page at a time as the view scrolls down; not while a row is
    /// being edited, whose place would move.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    /// Reads the rest of the set at once (the grid's Ctrl+End), on the same terms.
    void fetchAll();

    /// The row index of the new-row line (always the last row).
    int newRowLine() const { return rowCount() - 1; }
    /// The row whose edits are not yet written, or -1.
    int pendingRow() const { return m_pending ? m_pending->row : -1; }
    bool pendingIsNew() const { return m_pending && m_pending->isNew; }
    /// The first column of the pending row holding a value its column refused, or -1.
    int refusedColumn() const;

    /// How the pending row is left before an edit of another row or a new row: the
    /// grid's rule, which writes it and tells the user why it could not; false keeps it
    /// pending. Without one, the row is written and a failure thrown (or told as writeFailed()).
    void setRowLeaver(std::function<bool()> leave) { m_leave = std::move(leave); }

    /// Turns the new-row line into a pending new row (a fresh new-row line follows it),
    /// after leaving another pending row. Returns the row index of the new row, or -1
    /// when the row pending could not be left. Does nothing when a new row is already pending.
    int startNewRow();
    /// Writes a cell as the program does (the set name it gives every new row): in a
    /// new row the value is one the user did not type.
    bool fillIn(const QModelIndex& index, const QString& text);
    /// Whether the pending row is a new one holding nothing the user typed: only the
    /// values the program filled in, and empty cells.
    bool pendingIsBlank() const;
    /// Writes the pending row. Throws DataError (the row stays pending) or refuses
    /// with a DataError naming the column while a refused value is in it. A blank new
    /// row (pendingIsBlank()) is dropped instead, as Esc would, and nothing is written.
    void commitPending();
    /// Forgets the pending row's edits (a pending new row disappears).
    void discardPending();
    /// Deletes rows of the selection (a pending new row among them is discarded).
    /// Throws DataError; nothing is deleted then. `removed` gets the stored rows deleted.
    void deleteRows(const QList<int>& rows, QVector<store::Row>* removed = nullptr);
    /// The same, the stored rows deleted packed into `removed` as the delete reads them.
    void deleteRows(const QList<int>& rows, store::PackedRows* removed);

    /// A stored row's value in a grid column as the file holds it (NULL past the stored rows).
    QVariant storedValue(int row, int column) const;

    /// The grid caption of a column, as the header shows it.
    static QString caption(int column);
    /// The record selector glyph the vertical header shows for a row.
    QString selector(int row) const;
    /// Marks which row the user is on, for the record selector.
    void setCurrentRow(int row);
    /// Shows the data source's rows again after they were written around the model
    /// (a paste, an undo); a pending row is forgotten.
    void reload();

Q_SIGNALS:
    /// A value typed into a numeric column was refused; the text is kept in the cell.
    void valueRefused(const QModelIndex& index, const QString& message);
    /// Another row's pending edits could not be written before an edit elsewhere.
    void writeFailed(const QString& message);
    /// The pending row was written: the row before (rowid 0 for a new row) and after.
    void rowWritten(const store::Row& before, const store::Row& after);

private:
    struct Pending {
        int row = -1;
        bool isNew = false;
        std::array<QVariant, ColumnCount> values;
        std::array<bool, ColumnCount> changed{};
        std::array<bool, ColumnCount> refused{};
        std::array<std::optional<QVariant>, ColumnCount> filledIn; ///< what the program put in a new row
    };

    /// Leaves the pending row before work on another one (see setRowLeaver()).
    bool leavePending();
    /// deleteRows() of either kind: `remove` deletes the stored rows of the selection.
    void deleteStored(const QList<int>& rows, const std::function<void(const QList<int>&)>& remove);
    void beginPending(int row, bool isNew);
    void onRefreshed();
    void onRowReread(int index);
    void onRowsAboutToBeFetched(int first, int last);
    void onRowsFetched();
    void onRowsAboutToGo(int first, int last);
    void onRowsGone();

    store::DataSource& m_source;
    QLocale m_locale;
    QChar m_decimal; ///< the locale's decimal point, when it is one character
    std::optional<Pending> m_pending;
    std::function<bool()> m_leave;
    int m_currentRow = -1;
    int m_fetching = 0; ///< rows being read in, for the pending row's and the cursor's places
    int m_fetchFirst = 0;
    int m_goFirst = 0; ///< rows leaving, for the same
    int m_going = 0;
};

} // namespace ui
