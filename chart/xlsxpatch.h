// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Puts the trendline label and the selection into a file libxlsxwriter wrote: the second
// pass of the reference writer of the tests and benchmarks (chart/xlsxlibrary.h).

#include "chart/xlsxlabel.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>

namespace chart {

/// The size of the chart in a drawing part (`<xdr:ext cx=… cy=…>`, in EMU). Throws
/// ExportError when the part states none.
ChartSize chartSizeOf(const QByteArray& drawingXml);

/// `chartXml` with its `index`-th (from 0) `<c:trendlineLbl>` element replaced by
/// `element`. Throws ExportError when there is no such element.
QByteArray replaceTrendlineLabel(const QByteArray& chartXml, int index, const QByteArray& element);

/// `chartXml` with the General number format libxlsxwriter gives every trendline label
/// replaced by TrendlineLabelNumberFormat.
QByteArray withTrendlineNumberFormat(const QByteArray& chartXml);

/// `sheetXml` with the `sqref` of its first `<selection>` set to `sqref`. Throws
/// ExportError when the part has no selection.
QByteArray replaceSelection(const QByteArray& sheetXml, const QString& sqref);

/// Reads another part of the same file, as it was written; throws ExportError when absent.
using PartReader = std::function<QByteArray(const QString& name)>;
/// The new content of a part from its content as written.
using PartPatch = std::function<QByteArray(const QByteArray& content, const PartReader& readPart)>;

/// Rewrites the named parts of the zip file at `path` in place, each through its patch,
/// with the fixed time stamp of the other parts (1980-01-01 00:00) so the file stays
/// deterministic; the rest of the file is copied as it is. Returns an empty string or a
/// Portuguese error message; on an error the file is left as it was.
QString patchZipParts(const QString& path, const std::map<QString, PartPatch>& patches);

} // namespace chart
