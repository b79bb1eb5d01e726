// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/powerfit.h"

#include <QPointF>

#include <vector>

namespace chartwindow {

/// `samples` points (at least 2) of y = a·x^b from `xFrom` to `xTo` (both above zero),
/// evenly spaced on a logarithmic scale so the curve is smooth on either scale; the first
/// and the last are exactly at `xFrom` and `xTo`.
std::vector<QPointF> powerCurve(const chart::PowerFit& fit, double xFrom, double xTo, int samples);

/// The bounds and the major unit of an axis, and the decimals its labels need.
struct AxisScale {
    double min = 0;
    double max = 1;
    double step = 0.2;
    int decimals = 1;
    /// The number of major ticks of a linear axis, both ends included.
    int ticks() const;
};

/// A linear axis over data from `low` to `high` as a spreadsheet chooses it: starting at
/// zero unless the data keep well clear of it, a major unit of 1, 2 or 5 times a power of
/// ten giving at most eight intervals, and the maximum a unit above the data.
AxisScale linearScale(double low, double high);

/// A logarithmic axis over data from `low` to `high` (both above zero): whole decades,
/// `step` the factor 10.
AxisScale logScale(double low, double high);

} // namespace chartwindow
