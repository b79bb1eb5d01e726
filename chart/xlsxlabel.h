// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace chart {

class Border;
class DataLabel;

/// Size of a chart as its drawing part states it, in points.
struct ChartSize {
    double width = 0;
    double height = 0;
};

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

/// DrawingML for a border: `<a:ln>` with width, colour and dash, or no line.
QByteArray lineElement(const Border& border);

/// DrawingML for a fill of a palette index, automatic (the window colour) or none.
QByteArray fillElement(int colorIndex);

} // namespace chart
