// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QVariant>

struct sqlite3_stmt;

namespace store {

/// The cells of one row as DataSource::readRows() reads them from the file, valid only
/// during the call that hands them on. A copy of many rows takes each cell's text from
/// here without a QVariant and a QString for every cell.
class RowCells {
public:
    RowCells(sqlite3_stmt* statement, int first) : m_statement(statement), m_first(first) {}

    /// The value of a column (an index in DataSource::columns()), as DataSource::row() gives it.
    QVariant value(int column) const;
    /// The text formatValue() gives for value(column) with a locale whose decimal point
    /// is `decimalPoint`, in UTF-8, put in `out` (whose room is used again).
    void text(int column, QByteArray& out, const QByteArray& decimalPoint) const;

private:
    sqlite3_stmt* m_statement;
    int m_first; ///< the statement's column of the table's first column
};

/// Whether the bytes are UTF-8 as QString::fromUtf8 reads them without a replacement.
bool isUtf8(const char* bytes, qsizetype size);

} // namespace store
