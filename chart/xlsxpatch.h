// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>

namespace chart {

class Border;
class DataLabel;

/// Size of a chart as its drawing part states it, in points.
struct ChartSize {
    double width = 0;
    double height = 0;
};

/// The size of the chart in a drawing part (`<xdr:ext cx=… cy=…>`, in EMU). Throws
/// ExportError when the part states none.
ChartSize chartSizeOf(const QByteArray& drawingXml);

/// The DrawingML runs of one line of a trendline label: a power equation as its base and
/// its exponent raised (superscript), any other line as one plain run.
QByteArray labelRuns(const QString& line);

/// The number format of a trendline label: four decimals. A spreadsheet that writes the
/// label's text itself (LibreOffice ignores the text the file gives) then shows rounded
/// coefficients rather than fifteen digits.
inline constexpr char TrendlineLabelNumberFormat[] = "<c:numFmt formatCode=\"0.0000\" sourceLinked=\"0\"/>";

/// A whole `<c:trendlineLbl>` element for `label` on a chart of `size`: its position as
/// fractions of the chart area, its text as paragraphs (one per line, each as labelRuns
/// makes it), TrendlineLabelNumberFormat, its fill, border and shadow, and no font scaling.
QByteArray trendlineLabelElement(const DataLabel& label, ChartSize size);

// The rest puts the label and the selection into a file libxlsxwriter wrote (the
// reference writer of the tests and benchmarks, chart/xlsxlibrary.h).

/// `chartXml` with its `index`-th (from 0) `<c:trendlineLbl>` element replaced by
/// `element`. Throws ExportError when there is no such element.
QByteArray replaceTrendlineLabel(const QByteArray& chartXml, int index, const QByteArray& element);

/// `chartXml` with the General number format libxlsxwriter gives every trendline label
/// replaced by TrendlineLabelNumberFormat.
QByteArray withTrendlineNumberFormat(const QByteArray& chartXml);

/// `sheetXml` with the `sqref` of its first `<selection>` set to `sqref`. Throws
/// ExportError when the part has no selection.
QByteArray replaceSelection(const QByteArray& sheetXml, const QString& sqref);

/// DrawingML for a border: `<a:ln>` with width, colour and dash, or no line.
QByteArray lineElement(const Border& border);

/// DrawingML for a fill of a palette index, automatic (the window colour) or none.
QByteArray fillElement(int colorIndex);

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
