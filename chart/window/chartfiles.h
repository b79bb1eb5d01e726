// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/window/saveformat.h"

#include <QDateTime>
#include <QString>

class QPrinter;

namespace chart {
class Workbook;
}

namespace chartwindow {

class ChartSheetView;

/// Writes the workbook as an .xlsx file at `path` through chart::writeXlsx. A file already
/// at `path` is replaced only once the new one is complete. Returns an empty string or a
/// message for the user.
QString saveWorkbook(const chart::Workbook& book, const QString& path);

/// Writes the workbook as a new .xlsx file in `folder`, a folder of this user's only: named
/// by exportFileName (then "-2", "-3"... when taken), created with mode 0600 and never
/// through a link or over another file. Returns an empty string and the file in `path`, or
/// a message for the user.
QString saveWorkbookCopy(const chart::Workbook& book, const QString& folder, const QString& setName,
                         const QDateTime& when, QString* path);

/// Writes the chart alone at `path`: PNG at 150 dots per inch, SVG in points, or PDF on one
/// page of the chart area's size. `title` names the document where the format has a title.
/// Returns an empty string or a message for the user.
QString saveChart(const ChartSheetView& view, const QString& path, SaveFormat format, const QString& title);

/// Prints the chart on one page of the printer, as large as the page allows, in its own
/// proportions. Returns an empty string or a message for the user.
QString printChart(const ChartSheetView& view, QPrinter& printer);

} // namespace chartwindow
