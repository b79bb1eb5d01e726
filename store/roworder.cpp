// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/roworder.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace store {

// Maintains one list of ids in two parts: m_loaded marks where the rows read from pages end and
// the added rows begin. insertLoaded() grows the first part, append() the second, and place() puts
// each returning id in the part the cursor assigns it to. insertLoaded() filters nothing, so ids
// remembered in m_added must be taken out beforehand, as rest() does. Methods given a position
// shift it along with its row.
void RowOrder::reset(QVector<qint64> ids, bool more)
{
    m_ids = std::move(ids);
    m_loaded = int(m_ids.size());
    m_more = more;
    m_cursor = m_ids.isEmpty() ? 0 : m_ids.last();
    m_added.clear();
}

void RowOrder::paged(qint64 last, bool full)
{
    m_more = full;
    m_cursor = last;
}

QVector<qint64> RowOrder::rest(QVector<qint64> ids)
{
    m_more = false;
    if (!ids.isEmpty())
        m_cursor = ids.last();
    // Rows this program added while pages were left are shown already, after the pages.
    if (!m_added.isEmpty()) {
        const QSet<qint64> added(m_added.begin(), m_added.end());
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&added](qint64 id) { return added.contains(id); }), ids.end());
    }
    // No page is left that could bring these ids a second time.
    m_added.clear();
    return ids;
}

void RowOrder::insertLoaded(const QVector<qint64>& ids, int& position)
{
    const int first = m_loaded, count = int(ids.size());
    // Opens a gap before the added rows and fills it. With ids 1 2 9, two of them loaded,
    // inserting 3 4 gives 1 2 3 4 9, and position 2 becomes 4, still on id 9.
    m_ids.insert(first, count, 0);
    std::copy(ids.begin(), ids.end(), m_ids.begin() + first);
    m_loaded += count;
    if (position >= first)
        position += count;
}

QVector<int> RowOrder::place(const QVector<qint64>& ids, int& position)
{
    // The rows read from pages are in id order, and so are the rows added after them;
    // a row goes back among the ones it was read with.
    QVector<qint64> inPages, inAdded;
    // With a cursor of 50, id 40 goes back among the pages and id 60 among the added rows.
    for (qint64 id : ids)
        (id <= m_cursor ? inPages : inAdded) << id;
    std::sort(inPages.begin(), inPages.end());
    std::sort(inAdded.begin(), inAdded.end());
    const bool onRow = position >= 0 && position < m_ids.size();
    // Taken before the merge replaces m_ids, since the row is found again by its id.
    const qint64 current = onRow ? m_ids.at(position) : 0;
    const bool pastLast = position >= m_ids.size();
    QVector<qint64> merged;
    merged.reserve(m_ids.size() + ids.size());
    const auto loadedEnd = m_ids.cbegin() + m_loaded;
    // std::merge needs both inputs in ascending order, so each part of m_ids must already be
    // sorted. An id still in the list would appear twice.
    std::merge(m_ids.cbegin(), loadedEnd, inPages.cbegin(), inPages.cend(), std::back_inserter(merged));
    std::merge(loadedEnd, m_ids.cend(), inAdded.cbegin(), inAdded.cend(), std::back_inserter(merged));
    m_ids = std::move(merged);
    m_loaded += int(inPages.size());
    // Rows at or before the cursor cannot come with a later page, so only the others are
    // remembered.
    if (m_more)
        m_added << inAdded;
    if (onRow)
        position = indexOf(current);
    else if (pastLast)
        position = int(m_ids.size());
    QHash<qint64, int> index;
    index.reserve(ids.size());
    for (qint64 id : ids)
        index.insert(id, -1);
    for (int i = 0; i < m_ids.size(); ++i) {
        if (auto it = index.find(m_ids.at(i)); it != index.end())
            it.value() = i;
    }
    QVector<int> at;
    at.reserve(ids.size());
    for (qint64 id : ids)
        at << index.value(id);
    return at;
}

void RowOrder::forget(const QList<int>& indices, int& position)
{
    QVector<qint64> kept;
    kept.reserve(m_ids.size() - indices.size());
    // Moves forward only, so the indices must ascend: given 3 then 1, row 1 would stay.
    auto next = indices.cbegin();
    int before = 0, beforeLoaded = 0;
    for (int i = 0; i < m_ids.size(); ++i) {
        if (next != indices.cend() && *next == i) {
            ++next;
            // Only rows before the position shift it: forgetting 1 and 5 at position 5 gives 4,
            // where the row that followed 5 now stands.
            before += i < position ? 1 : 0;
            beforeLoaded += i < m_loaded ? 1 : 0;
            m_added.removeAll(m_ids.at(i));
        } else {
            kept.push_back(m_ids.at(i));
        }
    }
    m_ids = std::move(kept);
    m_loaded -= beforeLoaded;
    position -= before;
}

int RowOrder::append(qint64 id)
{
    if (m_more)
        m_added << id;
    m_ids.push_back(id);
    return int(m_ids.size()) - 1;
}

QVector<int> RowOrder::add(const QVector<qint64>& ids, const QVector<bool>& placed, int& position)
{
    QVector<qint64> returning;
    for (qsizetype k = 0; k < ids.size(); ++k) {
        if (placed.value(k))
            returning << ids.at(k);
    }
    QVector<int> indices(ids.size(), -1);
    if (!returning.isEmpty()) {
        position = std::clamp(position, -1, size());
        const QVector<int> at = place(returning, position);
        for (qsizetype k = 0, b = 0; k < ids.size(); ++k) {
            if (placed.value(k))
                indices[k] = at.at(b++);
        }
    }
    // Appending waits until place() is done, because placing rows shifts the indices of the rows
    // behind them.
    for (qsizetype k = 0; k < ids.size(); ++k) {
        if (!placed.value(k))
            indices[k] = append(ids.at(k));
    }
    return indices;
}

} // namespace store
