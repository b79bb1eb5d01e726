// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#ifdef QUELVAR_NO_QTCHARTS
#include <QWidget>
#else
#include <QChartView>
#endif
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAbstractAxis;
class QGraphicsTextItem;
class QLineSeries;
class QScatterSeries;

namespace chart {
class Chart;
}

namespace chartwindow {

/// Who a station of the chart's series is, for the hover text: its row in the set.
struct StationName {
    QString posto;
    QString rio;
};

/// What the regional curve adds to the chart on screen: the stations it flags and the
/// estimate at a site with its interval.
struct RegionalMarks {
    /// Positions in the series' cells (station k − 1) of the flagged stations.
    std::vector<int> flagged;
    struct Site {
        double area = 0;
        double q = 0;
        std::optional<double> low, high;
        double confidence = 0; ///< of the interval, 1 − α
    };
    std::optional<Site> site;
};

/// A chart sheet's chart drawn from the workbook's model, as a spreadsheet shows a chart
/// sheet: the chart area at the size the workbook file gives it, zoomed to fit the view.
/// Scene units are points of the chart area, so the model's positions apply as they are.
#ifdef QUELVAR_NO_QTCHARTS
// A build without Qt Charts (Windows, for now) shows a notice in its place; the workbook
// file, which the chart library writes, is the same.
class ChartSheetView : public QWidget {
#else
class ChartSheetView : public QChartView {
#endif
    Q_OBJECT
public:
    /// The chart area of a chart sheet as the workbook file states it (9308969 × 6078325
    /// EMU), in points.
    static constexpr double ChartAreaWidth = 9308969.0 / 12700.0;
    static constexpr double ChartAreaHeight = 6078325.0 / 12700.0;

    explicit ChartSheetView(std::shared_ptr<const chart::Chart> model, QWidget* parent = nullptr);
    ~ChartSheetView() override;

    std::shared_ptr<const chart::Chart> model() const { return m_model; }

    /// Shows both axes on logarithmic scales (base 10, whole decades), on which the power
    /// curve is a straight line. Does nothing unless logScalesPossible().
    void setLogScales(bool on);
    bool logScales() const { return m_log; }
    /// True when there are points and all of them are above zero on both axes.
    bool logScalesPossible() const;

    /// Draws the chart area alone into `target` of `painter`'s device, stretched to it, as
    /// the view shows it (with the regional marks while they are shown).
    void paintChart(QPainter* painter, const QRectF& target) const;

    /// Names the stations by their position in the series' cells, for the text shown when
    /// the pointer rests on a point.
    void setStationNames(std::vector<StationName> names);
    /// The text shown over the `index`th plotted point: posto, rio, área and q.
    QString pointToolTip(int index) const;

    /// Draws the flagged stations and the site over the chart; the axes reach the site and
    /// its interval. Empty marks leave the chart as the workbook has it.
    void setRegionalMarks(const RegionalMarks& marks);
    const RegionalMarks& regionalMarks() const { return m_marks; }
    /// Shows or hides the regional marks on screen, keeping them.
    void setRegionalMarksVisible(bool visible);
    bool regionalMarksVisible() const;
    /// Where the site's marker and its interval's ends sit in the chart's coordinates;
    /// nothing without a site.
    std::optional<QPointF> siteMarkerPosition() const;
    /// The lines of the key drawn in the plot area's top right corner beside the marks,
    /// one per kind of mark shown (rings, site, interval); empty without marks.
    QStringList marksKey() const;

#ifndef QUELVAR_NO_QTCHARTS
    /// The series' points; null when the chart has no series.
    QScatterSeries* pointSeries() const { return m_points; }
    /// The trendline sampled between the smallest and the largest x; null without one.
    QLineSeries* trendlineCurve() const { return m_curve; }
    /// The trendline's label box; null without a label.
    QGraphicsTextItem* trendlineLabel() const;
    QAbstractAxis* xAxis() const { return m_xAxis; }
    QAbstractAxis* yAxis() const { return m_yAxis; }
#endif

protected:
    void resizeEvent(QResizeEvent* event) override;
#ifdef QUELVAR_NO_QTCHARTS
    void paintEvent(QPaintEvent* event) override;
#endif

private:
#ifndef QUELVAR_NO_QTCHARTS
    void addSeries();
    void addTrendline();
    void setAxes();
    /// Ranges and labels of the axes over the points, and over the site when `withSite`.
    void setScales(bool withSite) const;
    bool siteShown() const;
    void pointHovered(const QPointF& point, bool state);

#endif
    std::shared_ptr<const chart::Chart> m_model;
#ifndef QUELVAR_NO_QTCHARTS
    QChart* m_chart = nullptr;
    QScatterSeries* m_points = nullptr;
    QLineSeries* m_line = nullptr;
    QLineSeries* m_curve = nullptr;
    class LabelBox;
    LabelBox* m_label = nullptr;
    QAbstractAxis* m_xAxis = nullptr;
    QAbstractAxis* m_yAxis = nullptr;
#endif
    bool m_log = false;
    /// The series' cell position of each plotted point.
    std::vector<int> m_rowOfPoint;
    std::vector<StationName> m_names;
    RegionalMarks m_marks;
#ifdef QUELVAR_NO_QTCHARTS
    bool m_marksVisible = true;
#else
    class MarksItem;
    MarksItem* m_marksItem = nullptr;
#endif
};

} // namespace chartwindow
