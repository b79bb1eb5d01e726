// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <vector>

namespace chart {

class Workbook;

/// One part of a workbook file: its name in the zip and its content.
struct XlsxPart {
    QByteArray name;
    QByteArray content;
};

/// Every part of the .xlsx file of `book`, in the order they go into the zip: content
/// types, relations, sheets, workbook, charts, drawings, shared strings, theme, styles,
/// document properties. Numbers are written the same under any locale. Throws
/// ExportError for a chart of a kind the file writer does not write (only scatter charts).
std::vector<XlsxPart> xlsxParts(const Workbook& book);

} // namespace chart
