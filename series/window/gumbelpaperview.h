// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/analysis.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace serieswindow {

/// The annual maxima and the six fitted distributions on Gumbel probability paper: the
/// reduced variate y = −ln(−ln F) along the horizontal axis, the return periods
/// T = 1/(1 − F) marked above it, the flow upwards; each maximum at the Weibull
/// plotting position F = i/(n + 1) of its rank.
class GumbelPaperView : public QWidget {
    Q_OBJECT
public:
    explicit GumbelPaperView(QWidget* parent = nullptr);

    void setAnalysis(const series::Analysis& analysis);
    /// The distribution drawn in front, with a heavier line.
    void setChosen(std::optional<series::Distribution> chosen);

    /// The reduced variate of a non-exceedance probability.
    static double reducedVariate(double F);
    /// The colour each distribution's curve is drawn in.
    static QColor color(series::Distribution d);

    QSize sizeHint() const override { return {620, 380}; }
    QSize minimumSizeHint() const override { return {360, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plotArea() const;
    double xOf(double y) const;
    double yOf(double flow) const;

    series::Analysis m_analysis;
    std::optional<series::Distribution> m_chosen;
    double m_yLow = -2, m_yHigh = 10;
    double m_flowLow = 0, m_flowTop = 1, m_step = 1;
};

} // namespace serieswindow
