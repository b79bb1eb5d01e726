// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace chart {

class Workbook;

/// Writes the workbook as an .xlsx file at `path`: its sheets in order, cells, column
/// widths, the selection of each worksheet, each chart sheet's chart and the active sheet,
/// with the workbook's creation date, byte for byte the same under any locale. Returns an
/// empty string, or a Portuguese error message (and then what was at `path` is left as it was).
QString writeXlsx(const Workbook& book, const QString& path);

/// The bytes of the .xlsx file writeXlsx writes, in memory. Throws ExportError.
QByteArray xlsxBytes(const Workbook& book);

} // namespace chart
