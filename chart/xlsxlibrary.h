// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace chart {

class Workbook;

/// Writes the workbook as writeXlsx does, through libxlsxwriter and a second pass with
/// libzip for what that library cannot say (the trendline label, a selection of several
/// areas): the reference the file writer is checked against, part by part. Returns an
/// empty string or a Portuguese error message (and then no file is left at `path`).
QString writeXlsxWithLibrary(const Workbook& book, const QString& path);

} // namespace chart
