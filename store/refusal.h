// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/engine.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

namespace store {

/// What a write is, for the text of its refusal and for what it leaves in the grid.
enum class WriteKind {
    Batch,      ///< several changes at once: the first refused row is named
    NewRow,     ///< one new row, refused as a batch would be
    RowChanges, ///< the changes of one row: what to do next is told
    Deletion,   ///< a delete of rows: every refused row is counted
};

/// Tells a write refused because rows are no longer as they were read, as DataError under
/// `what` (the write that failed), naming who changed them when the engine can tell (see
/// DataSource::rowChangedElsewhere()). `updateRows` and `deleteRows` are the grid's indices
/// of the write's updates and deletes; every refused row the set still holds is first
/// handed to `reread` with its values now, so that the grid shows them.
[[noreturn]] void throwRefusal(WriteKind kind, const QString& what, const RowConflict& conflict,
                               const QVector<int>& updateRows, const QList<int>& deleteRows,
                               const std::function<void(int, const QVector<QVariant>&)>& reread);

} // namespace store
