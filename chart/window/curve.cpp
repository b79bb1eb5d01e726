// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/curve.h"

#include <algorithm>
#include <cmath>

namespace chartwindow {

std::vector<QPointF> powerCurve(const chart::PowerFit& fit, double xFrom, double xTo, int samples)
{
    samples = std::max(samples, 2);
    std::vector<QPointF> curve;
    curve.reserve(std::size_t(samples));
    const double from = std::log(xFrom);
    const double to = std::log(xTo);
    for (int i = 0; i < samples; ++i) {
        // The ends are taken as given, not through exp(log(x)), so they are the points' own x.
        const double x = i == 0 ? xFrom : i == samples - 1 ? xTo : std::exp(from + (to - from) * i / (samples - 1));
        curve.emplace_back(x, fit.a * std::pow(x, fit.b));
    }
    return curve;
}

int AxisScale::ticks() const
{
    return int(std::lround((max - min) / step)) + 1;
}

AxisScale linearScale(double low, double high)
{
    if (low > high)
        std::swap(low, high);
    // Positive data well away from zero keep their own minimum, as a spreadsheet does
    // when the minimum is above five sixths of the maximum; likewise for negative data.
    if (low >= 0 && low < high * 5 / 6)
        low = 0;
    if (high <= 0 && high > low * 5 / 6)
        high = 0;
    if (low == high) { // one value: from zero to it, or zero to one
        if (high > 0)
            low = 0;
        else if (high < 0)
            high = 0;
        else
            high = 1;
    }
    const double span = high - low;

    AxisScale scale;
    const double magnitude = std::pow(10.0, std::floor(std::log10(span)) - 1);
    for (const double unit : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        const double step = unit * magnitude;
        const double min = std::floor(low / step) * step;
        // The maximum stays clear of the highest point, so its marker is not cut by the frame.
        const double max = (std::floor(high / step) + 1) * step;
        if ((max - min) / step <= 8.0 + 1e-9) {
            scale.step = step;
            scale.min = min;
            // Negative data reaching up to zero end there.
            scale.max = high == 0 && low < 0 ? 0 : max;
            break;
        }
    }
    scale.decimals = std::max(0, int(-std::floor(std::log10(scale.step) + 1e-9)));
    return scale;
}

AxisScale logScale(double low, double high)
{
    if (low > high)
        std::swap(low, high);
    AxisScale scale;
    scale.min = std::pow(10.0, std::floor(std::log10(low) + 1e-12));
    scale.max = std::pow(10.0, std::ceil(std::log10(high) - 1e-12));
    if (scale.max <= scale.min)
        scale.max = scale.min * 10;
    scale.step = 10; // a factor, not a difference
    scale.decimals = std::max(0, int(-std::floor(std::log10(scale.min) + 1e-9)));
    return scale;
}

} // namespace chartwindow
