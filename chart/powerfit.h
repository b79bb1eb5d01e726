// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

namespace chart {

/// One plotted point of a series.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

/// The power trendline y = a·x^b fitted to a series.
struct PowerFit {
    double a = 0;
    double b = 0;
    /// Coefficient of determination of the fit, computed on the logarithms.
    double rSquared = 0;
};

/// Fits y = a·x^b by least squares on (ln x, ln y), as spreadsheet programs fit a power
/// trendline. Throws ExportError when a point has x or y zero or negative, or when fewer
/// than two distinct x values leave the line undetermined. When every y is the same the
/// line passes through every point and R² is 1.
PowerFit fitPower(const std::vector<Point>& points);

/// The equation line of a power trendline label: "y = 165,38x-0,3123" (the exponent right
/// after the x; a viewer may raise it).
QString powerEquationText(const PowerFit& fit);

/// The coefficient line of a trendline label: "R² = 0,8741".
QString rSquaredText(const PowerFit& fit);

} // namespace chart
