// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

namespace chart {

/// What a cell shows: a number in General format (decimal comma), a boolean as
/// "VERDADEIRO" or "FALSO", a text as it is.
QString displayedText(const QVariant& value);

/// Approximate width of a text in the standard font (Calibri 11 at 96 dpi), in pixels.
double textWidthPixels(const QString& text);

/// Width that shows a text of `pixels` whole, in characters of the standard font's digit
/// (7 pixels), rounded up to the hundredth, as a column width is stated.
double columnWidthFor(double pixels);

} // namespace chart
