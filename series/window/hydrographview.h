// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/analysis.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace serieswindow {

/// The daily hydrograph: the flow of every day as a line broken wherever a day has no
/// value, the days without value marked under the axis, the hydrological years left
/// out of the maxima shaded, and each accepted year's maximum as a dot.
class HydrographView : public QWidget {
    Q_OBJECT
public:
    explicit HydrographView(QWidget* parent = nullptr);

    /// Shows the series with the years of the analysis.
    void setSeries(const series::StationSeries& series, const series::Analysis& analysis);

    /// The first day drawn and the flows from it on, one per day (none where missing).
    series::Day firstDay() const { return m_first; }
    const std::vector<std::optional<double>>& flows() const { return m_flows; }
    /// The spans [begin, end) of the years left out, shaded.
    const std::vector<std::pair<series::Day, series::Day>>& shaded() const { return m_shaded; }

    QSize sizeHint() const override { return {1200, 280}; }
    QSize minimumSizeHint() const override { return {400, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF plotArea() const;
    double xOf(double day) const;
    double yOf(double flow) const;

    series::Day m_first = 0;
    std::vector<std::optional<double>> m_flows;
    std::vector<std::pair<series::Day, series::Day>> m_shaded;
    std::vector<std::pair<series::Day, double>> m_maxima;
    std::vector<series::HydroYear> m_years;
    double m_top = 1; ///< the top of the flow axis
    double m_step = 1; ///< between the axis' marks
};

/// Marks for an axis from 0 to above `high`: a round step (1, 2 or 5 times a power of
/// ten) giving about `marks` marks, and the top, a whole number of steps.
std::pair<double, double> roundAxis(double low, double high, int marks);

} // namespace serieswindow
