// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/datasource.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

#include <utility>

namespace store {

/// What one delete, paste or row edit did to a set, kept so that it can be undone.
/// Rows carry every column of the table, as they were before and after.
struct UndoRecord {
    QString set;                            ///< the set the action was done in
    QString action;                         ///< "a exclusão", "a colagem", "a edição"
    QVector<Row> removed;                   ///< rows the action deleted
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
