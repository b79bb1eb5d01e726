// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/datasource.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

#include <utility>

namespace store {

/// Rows kept for an undo, packed: every row's cells in one buffer (a kind byte, then the
/// value: 8 bytes for a number, the UTF-8 bytes of a text with their length), instead
/// of a QVector<QVariant> and a QString for each row and cell. A delete of a whole big
/// set keeps each row in a fifth of the room. Rows come back exactly as they were given:
/// the same values, of the same types.
class PackedRows {
public:
    void append(const Row& row);
    PackedRows& operator<<(const Row& row)
    {
        append(row);
        return *this;
    }
    /// Appends the k-th row of `from` as it is packed there.
    void appendFrom(const PackedRows& from, qsizetype k);
    qsizetype size() const { return m_rowids.size(); }
    bool isEmpty() const { return m_rowids.isEmpty(); }
    /// The k-th row, unpacked.
    Row at(qsizetype k) const;
    qint64 rowid(qsizetype k) const { return m_rowids.at(k); }
    void setRowid(qsizetype k, qint64 rowid) { m_rowids[k] = rowid; }
    /// Gives back the room kept for rows to come.
    void squeeze();
    /// The bytes the rows take (the buffers' room), for tests and benchmarks.
    qsizetype bytes() const;

private:
    QVector<qint64> m_rowids;
    QVector<qsizetype> m_starts; ///< where each row's cells begin in m_cells
    QByteArray m_cells;
    QVector<QVariant> m_others; ///< values of kinds the file does not give (kept as they are)
};

/// What one delete, paste or row edit did to a set, kept so that it can be undone.
/// Rows carry every column of the table, as they were before and after.
struct UndoRecord {
    QString set;                            ///< the set the action was done in
    QString action;                         ///< "a exclusão", "a colagem", "a edição"
    PackedRows removed;                     ///< rows the action deleted
    QVector<Row> added;                     ///< rows the action stored anew
    QVector<std::pair<Row, Row>> changed;   ///< rows the action changed: before, after
    std::optional<FileMark> file;           ///< the file the action was done in, just after it
};

/// The indices of the rows an undo wrote back, and how the rowids of rows stored
/// again map from the old ones to the new.
struct UndoResult {
    QVector<int> rows;
    QHash<qint64, qint64> rowids;
    QString notice; ///< to tell the user once: deleted rows that could not go back to their places
};

/// Undoes a record through the data source in one transaction: deleted rows are
/// stored again, each under the rowid it had, and so at its place in the set and in
/// every export, when no row of the file has taken that rowid meanwhile (otherwise at
/// the end of the set, and the notice says so); added rows are deleted, changed rows
/// given back their old values. A row
/// that is no longer as the action left it (in the selection or in the file) is
/// never overwritten: DataError says so and nothing is written. So is every record
/// made in another file than the one at the data source's path now (see FileMark).
UndoResult applyUndo(DataSource& source, const UndoRecord& record);

/// Rows stored again by an undo get new rowids: older records follow them.
void followRowids(QVector<UndoRecord>& records, const QHash<qint64, qint64>& rowids);

} // namespace store
