// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/window/saveformat.h"

#include <QDateTime>
#include <QString>

class QPrinter;

namespace chart {
class DeflatedParts;
class Workbook;
}

namespace chartwindow {

class ChartSheetView;

/// Writes the workbook as an .xlsx file at `path` through chart::writeXlsx, its parts
/// compressed through `kept`: flushed to the disk, and a file already at `path` replaced
/// only once the new one is complete. Returns an empty string or a message for the user.
QString saveWorkbook(const chart::Workbook& book, const QString& path, chart::DeflatedParts& kept);

/// Writes the workbook as a new .xlsx file in `folder`, a folder of this user's only: named
/// by exportFileName (then "-2", "-3"... when taken), created with mode 0600 and never
/// through a link or over another file, its parts compressed through `kept`. A working
/// copy, made again from the workbook whenever it is asked for: not flushed to the disk.
/// Returns an empty string and the file in `path`, or a message for the user.
QString saveWorkbookCopy(const chart::Workbook& book, const QString& folder, const QString& setName,
                         const QDateTime& when, QString* path, chart::DeflatedParts& kept);

/// Writes the chart alone at `path`: PNG at 150 dots per inch, SVG in points, or PDF on one
/// page of the chart area's size. `title` names the document where the format has a title.
/// Returns an empty string or a message for the user.
QString saveChart(const ChartSheetView& view, const QString& path, SaveFormat format, const QString& title);

/// Prints the chart on one page of the printer, as large as the page allows, in its own
/// proportions. Returns an empty string or a message for the user.
QString printChart(const ChartSheetView& view, QPrinter& printer);

} // namespace chartwindow
