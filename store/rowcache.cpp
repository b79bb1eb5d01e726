// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/rowcache.h"

#include <algorithm>

namespace store {

// Keeps and evicts row values by id. put() and remove() change the values and the gone marks
// together, while use() ranks pages by last use and evicts the oldest through remove(). Every
// method that changes the stored rows raises the version, so a caller can tell when a pointer from
// find() may be stale.
void RowCache::put(qint64 id, QVector<QVariant> values, bool gone)
{
    ++m_version;
    m_values.insert(id, std::move(values));
    if (gone)
        m_gone.insert(id);
    else
        m_gone.remove(id);
}

void RowCache::remove(qint64 id)
{
    ++m_version;
    m_values.remove(id);
    m_gone.remove(id);
}

void RowCache::use(int page, const QVector<qint64>& order, std::optional<qint64> current)
{
    m_lastPage = page;
    m_pageUse.insert(page, ++m_tick);
    if (m_pageUse.size() <= m_pages)
        return;
    const auto oldest = std::min_element(m_pageUse.cbegin(), m_pageUse.cend());
    const int dropped = oldest.key();
    m_pageUse.erase(oldest);
    // The last page may be short: with pages of 100 and 250 rows, dropping page 2 visits positions
    // 200 to 249.
    const int last = std::min(int(order.size()), (dropped + 1) * m_pageSize);
    for (int i = dropped * m_pageSize; i < last; ++i) {
        const qint64 id = order.at(i);
        if (!pinned(id, current))
            remove(id);
    }
}

void RowCache::drop(std::optional<qint64> current)
{
    ++m_version;
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (pinned(it.key(), current)) {
            ++it;
        } else {
            m_gone.remove(it.key());
            it = m_values.erase(it);
        }
    }
    m_pageUse.clear();
    m_lastPage = -1;
}

void RowCache::clear()
{
    ++m_version;
    m_values.clear();
    m_gone.clear();
    m_pageUse.clear();
    m_lastPage = -1;
    m_held.reset();
}

} // namespace store
