// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/connection.h"
#include "store/undo.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace store {

/// The actions that can still be undone, oldest first: each kept with the mark of the
/// file it was done in, so that none is undone in another file. Plain bookkeeping: the
/// undo itself is applyUndo()'s.
class UndoHistory {
public:
    /// Actions kept at most; the oldest are dropped.
    static constexpr int DefaultLimit = 100;

    explicit UndoHistory(int limit = DefaultLimit) : m_limit(limit) {}

    /// Keeps an action just done, in the file `file` marks now (nothing: no file there).
    void push(UndoRecord record, const std::optional<FileMark>& file);
    /// Takes out the newest action done in `set`; nothing when there is none.
    std::optional<UndoRecord> takeLast(const QString& set);
    /// Drops the actions done in another file than the one `now` marks (another path, a
    /// file put in place, an older copy of this one). Later takeLast() misses say so
    /// through droppedOtherFile() until the next push().
    void keepOnlyFile(const std::optional<FileMark>& now);
    /// Whether the last keepOnlyFile() dropped actions and none was pushed since.
    bool droppedOtherFile() const { return m_otherFile; }
    /// Rows stored again by an undo got new rowids: the older actions follow them.
    void followRowids(const QHash<qint64, qint64>& rowids);
    /// Forgets every action (another database was opened on purpose).
    void clear();

    qsizetype size() const { return m_records.size(); }
    const QVector<UndoRecord>& records() const { return m_records; }

private:
    QVector<UndoRecord> m_records; ///< oldest first
    int m_limit;
    bool m_otherFile = false;
};

} // namespace store
