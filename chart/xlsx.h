// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace chart {

class DeflatedParts;
class Workbook;

/// The bytes of the .xlsx file of `book`: its sheets in order, cells, column widths, the
/// selection of each worksheet, each chart sheet's chart and the active sheet, with the
/// workbook's creation date, byte for byte the same under any locale and whatever `kept`
/// holds; its parts compressed through `kept`. Throws ExportError.
QByteArray xlsxBytes(const Workbook& book, DeflatedParts& kept);
/// The same bytes, every part compressed anew.
QByteArray xlsxBytes(const Workbook& book);

/// Writes the workbook as an .xlsx file at `path` (xlsxBytes through `kept`), whole and
/// flushed to the disk: a file already at `path` is replaced only once the new one is
/// complete, and keeps its permissions; a link at `path` is followed. Returns an empty
/// string, or a Portuguese message for the user naming `path` (and then what was at
/// `path` is left as it was).
QString writeXlsx(const Workbook& book, const QString& path, DeflatedParts& kept);
/// The same, every part compressed anew.
QString writeXlsx(const Workbook& book, const QString& path);

} // namespace chart
