#pragma once

#include <QChartView>

#include <memory>

class QAbstractAxis;
class QGraphicsTextItem;
class QLineSeries;
class QScatterSeries;

namespace chart {
class Chart;
}

namespace chartwindow {

/// A chart sheet's chart drawn from the workbook's model, as a spreadsheet shows a chart
/// sheet: the chart area at the size the workbook file gives it, zoomed to fit the view.
/// Scene units are points of the chart area, so the model's positions apply as they are.
class ChartSheetView : public QChartView {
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

    /// Draws the chart area alone into `target` of `painter`'s device, stretched to it.
    void paintChart(QPainter* painter, const QRectF& target) const;

    /// The series' points; null when the chart has no series.
    QScatterSeries* pointSeries() const { return m_points; }
    /// The trendline sampled between the smallest and the largest x; null without one.
    QLineSeries* trendlineCurve() const { return m_curve; }
    /// The trendline's label box; null without a label.
    QGraphicsTextItem* trendlineLabel() const;
    QAbstractAxis* xAxis() const { return m_xAxis; }
    QAbstractAxis* yAxis() const { return m_yAxis; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addSeries();
    void addTrendline();
    void setAxes();

    std::shared_ptr<const chart::Chart> m_model;
    QChart* m_chart = nullptr;
    QScatterSeries* m_points = nullptr;
    QLineSeries* m_line = nullptr;
    QLineSeries* m_curve = nullptr;
    class LabelBox;
    LabelBox* m_label = nullptr;
    QAbstractAxis* m_xAxis = nullptr;
    QAbstractAxis* m_yAxis = nullptr;
    bool m_log = false;
};

} // namespace chartwindow
