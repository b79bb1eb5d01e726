// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/undohistory.h"

#include <algorithm>

namespace store {

void UndoHistory::push(UndoRecord record, const std::optional<FileMark>& file)
{
    // Undone only in this file, as the action left it or written on since.
    record.file = file;
    m_otherFile = false;
    // The test for an empty list ends the loop when the limit is zero or less; nothing is then
    // kept.
    while (!m_records.isEmpty() && m_records.size() >= m_limit)
        m_records.removeFirst();
    if (m_limit > 0)
        m_records.push_back(std::move(record));
}

std::optional<UndoRecord> UndoHistory::takeLast(const QString& set)
{
    // Searched from the back, so the newest match is found first, even behind newer records of
    // other sets.
    const auto last = std::find_if(m_records.rbegin(), m_records.rend(), [&](const UndoRecord& r) { return r.set == set; });
    if (last == m_records.rend())
        return std::nullopt;
    UndoRecord record = std::move(*last);
    // base() of a reverse iterator points one element further on; stepping once first makes it
    // point at the found record itself.
    m_records.erase(std::next(last).base());
    return record;
}

void UndoHistory::keepOnlyFile(const std::optional<FileMark>& now)
{
    const qsizetype before = m_records.size();
    // With no file now, or none when the record was made, the record goes.
    m_records.removeIf([&now](const UndoRecord& r) { return !now || !r.file || !r.file->continuedBy(*now); });
    if (m_records.size() < before)
        m_otherFile = true;
}

void UndoHistory::followRowids(const QHash<qint64, qint64>& rowids)
{
    store::followRowids(m_records, rowids);
}

void UndoHistory::clear()
{
    m_records.clear();
    m_otherFile = false;
}

} // namespace store
