// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QVariant>

struct sqlite3_stmt;

namespace store {

/// The cells of one row as DataSource::readRows() reads them from the database, valid
/// only during the call that hands them on. A copy of many rows takes each cell's text
/// from here without a QVariant and a QString for every cell. Each engine gives its own.
class RowCells {
public:
    /// The value of a column (an index in DataSource::columns()), as DataSource::row() gives it.
    virtual QVariant value(int column) const = 0;
    /// The text formatValue() gives for value(column) with a locale whose decimal point
    /// is `decimalPoint`, in UTF-8, put in `out` (whose room is used again).
    virtual void text(int column, QByteArray& out, const QByteArray& decimalPoint) const = 0;

protected:
    ~RowCells() = default;
};

/// The cells of the current result row of a SQLite statement, from its column `first` on.
class SqliteRowCells final : public RowCells {
public:
    SqliteRowCells(sqlite3_stmt* statement, int first) : m_statement(statement), m_first(first) {}

    QVariant value(int column) const override;
    void text(int column, QByteArray& out, const QByteArray& decimalPoint) const override;

private:
    sqlite3_stmt* m_statement;
    int m_first; ///< the statement's column of the table's first column
};

/// Whether the bytes are UTF-8 as QString::fromUtf8 reads them without a replacement.
bool isUtf8(const char* bytes, qsizetype size);

} // namespace store
