// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSet>
#include <QVariant>
#include <QVector>

#include <optional>

namespace store {

/// The values of a set's rows kept in memory, by id. Rows are counted in pages of
/// `pageSize` consecutive positions of the grid's order; at most `pages` pages are kept,
/// the least recently used one dropped first. The current record and the held row (the
/// row being edited) are pinned: dropping a page or the whole cache never drops them.
/// A row read again after the database had lost it is kept as gone.
class RowCache {
public:
    RowCache(int pageSize, int pages) : m_pageSize(pageSize), m_pages(pages) {}

    /// The values kept for a row, or null.
    const QVector<QVariant>* find(qint64 id) const
    {
        const auto it = m_values.constFind(id);
        return it == m_values.cend() ? nullptr : &*it;
    }
    bool contains(qint64 id) const { return m_values.contains(id); }
    /// Whether the row was kept as no longer in the set when it was read again.
    bool gone(qint64 id) const { return m_gone.contains(id); }
    int size() const { return int(m_values.size()); }
    /// Changes each time a row is kept, forgotten or dropped: a pointer find() gave stays
    /// good while this does not change.
    quint64 version() const { return m_version; }
    /// The page marked used last, -1 when none is.
    int lastPage() const { return m_lastPage; }

    /// Keeps a row's values (replacing what was kept), as present or as gone. Marks no page.
    void put(qint64 id, QVector<QVariant> values, bool gone = false);
    /// Room for `rows` rows kept, before they are put.
    void reserve(int rows) { m_values.reserve(rows); }
    /// Forgets one row, pinned or not.
    void remove(qint64 id);
    /// Marks page `page` of `order` (the ids in grid order) used; when more than the
    /// allowed pages are kept, drops the rows of the least recently used one but the
    /// pinned ones. `current` is the id of the current record, when there is one.
    void touch(int page, const QVector<qint64>& order, std::optional<qint64> current)
    {
        if (page != m_lastPage) // still the newest: the grid asks for a page's cells in a row
            use(page, order, current);
    }
    /// Drops every row but the pinned ones, and forgets the use of every page.
    void drop(std::optional<qint64> current);
    /// Forgets everything, the held row too.
    void clear();

    /// The row being edited, kept whatever is dropped until another is held or none.
    void hold(std::optional<qint64> id) { m_held = id; }
    std::optional<qint64> held() const { return m_held; }

private:
    void use(int page, const QVector<qint64>& order, std::optional<qint64> current);
    bool pinned(qint64 id, std::optional<qint64> current) const
    {
        return (m_held && *m_held == id) || (current && *current == id);
    }

    const int m_pageSize;
    const int m_pages;
    QHash<qint64, QVector<QVariant>> m_values;
    QSet<qint64> m_gone;
    QHash<int, quint64> m_pageUse; ///< pages whose values are kept, by last use
    quint64 m_tick = 0;
    int m_lastPage = -1; ///< the page used last
    quint64 m_version = 0;
    std::optional<qint64> m_held;
};

} // namespace store
