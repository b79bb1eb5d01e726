// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QVector>

namespace store {

/// The ids of a set's rows in grid order, as a set is read a page at a time: first the
/// rows read from pages, in id order, up to the cursor (the id of the last row read), then
/// the rows this program added since the lookup. A row added while pages were left is
/// remembered, so that it is not shown twice when the page that holds it is read.
class RowOrder {
public:
    const QVector<qint64>& ids() const { return m_ids; }
    int size() const { return int(m_ids.size()); }
    qint64 at(int i) const { return m_ids.at(i); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    /// The index of the row with this id, or -1.
    int indexOf(qint64 id) const { return int(m_ids.indexOf(id)); }
    /// Rows read from pages; the rows added follow them.
    int loaded() const { return m_loaded; }
    /// Whether the set has rows not read yet (the last page was full).
    bool more() const { return m_more; }
    /// The id of the last row read from a page (0 when none).
    qint64 cursor() const { return m_cursor; }
    /// Whether this program added the row while pages were left.
    bool addedHere(qint64 id) const { return m_added.contains(id); }

    /// The rows of a first page, in place of every row before.
    void reset(QVector<qint64> ids, bool more);
    /// A page was read after the cursor: `last` is its last id, `full` whether it was full.
    void paged(qint64 last, bool full);
    /// The rest of the set was read at once: its ids after the cursor, in id order. Returns
    /// those that are not shown already, and leaves no page to read.
    QVector<qint64> rest(QVector<qint64> ids);
    /// Puts rows read from a page after the rows read before and before the rows added;
    /// `position` moves with the row it stands on.
    void insertLoaded(const QVector<qint64>& ids, int& position);
    /// Puts rows stored again under their old ids back at their places (by id, among the
    /// rows read from pages or among the rows added); `position` stays on its row (or past
    /// the last). Returns each one's index, in the order given.
    QVector<int> place(const QVector<qint64>& ids, int& position);
    /// Takes rows (sorted indices) out; `position` stays on its row, or on the next one
    /// when its own goes.
    void forget(const QList<int>& indices, int& position);
    /// A new row at the end; returns its index.
    int append(qint64 id);
    /// New rows: those `placed` back under their old ids at their places (see place()),
    /// the others appended. Returns each one's index, in the order given.
    QVector<int> add(const QVector<qint64>& ids, const QVector<bool>& placed, int& position);

private:
    QVector<qint64> m_ids;
    int m_loaded = 0;
    bool m_more = false;
    qint64 m_cursor = 0;
    QList<qint64> m_added; ///< ids of rows added while pages were left, kept out of the pages
};

} // namespace store
