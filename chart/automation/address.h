// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

namespace chart {

/// One rectangle of cells, rows and columns counted from 1, bounds included.
struct Area {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    int rows() const { return lastRow - firstRow + 1; }
    int columns() const { return lastColumn - firstColumn + 1; }
    /// True when the area spans every row of its columns ("A:C").
    bool wholeColumns() const;
    bool contains(int row, int column) const;
    /// "$A$2:$A$101", "$A$1" or "$A:$C".
    QString absoluteAddress() const;
    /// "A2:A101", "A1" or "A:C".
    QString address() const;

    friend bool operator==(const Area&, const Area&) = default;
};

/// The letters of a column: 1 is "A", 27 is "AA".
QString columnLetters(int column);

/// Reads an address of one or more areas ("A1", "A2:A101", "A:C", "$C$2") separated by
/// a semicolon or a comma. Throws ExportError for anything else or for a cell outside
/// the sheet.
std::vector<Area> parseAddress(const QString& text);

/// Joins areas as a workbook file lists them ("A2:A101 C2:C101").
QString spaceSeparated(const std::vector<Area>& areas);

} // namespace chart
