// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace chart {

/// Characters a General-format number may take in a cell (the sign not counted).
inline constexpr int CellNumberWidth = 11;

/// Characters a General-format number may take in a trendline label (the sign not counted).
///
/// The spreadsheet prints trendline coefficients in General format within a short width;
/// labels it is known to produce ("y = 165,38x-0,3123", "R² = 0,8741", "y = 3E-05x2",
/// "y = 0,0004x3 - 0,0283x2 + 0,6972x + 4,1231") all fit six characters, which a plain
/// "five significant digits" rule does not reproduce ("-0,31234", "0,87412").
inline constexpr int LabelNumberWidth = 6;

/// The text of `value` in General format as a Portuguese-language spreadsheet writes it
/// in `width` characters: decimal comma, at most 15 significant digits, rounded half away
/// from zero, trailing zeros dropped; fixed notation while the integer digits fit and the
/// number is at least 0,0001, else scientific notation with a two-digit exponent
/// ("3E-05", "1,23457E+12"). A NaN or an infinity gives "#NÚM!".
QString generalNumber(double value, int width);

/// A number in a Portuguese text, as the grid writes it: plain digits ("100000",
/// "0,0001"; an exponent only from 1e15 up and below 1e-5), `decimal` as the decimal
/// separator, no thousands separators. With `significant` > 0 it is rounded to that many
/// significant digits, else written in the shortest digits that read back the same.
QString plainNumber(double value, int significant = 0, const QString& decimal = QStringLiteral(","));

} // namespace chart
