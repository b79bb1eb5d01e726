#include "chart/window/chartsheetview.h"

#include "chart/window/curve.h"
#include "chart/window/labeltext.h"

#include "chart/chartobject.h"
#include "chart/constants.h"
#include "chart/palette.h"
#include "chart/series.h"

#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QScatterSeries>
#include <QTextDocument>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

// The look of the spreadsheet's charts where the model leaves it automatic.
const QColor SeriesColour(0x00, 0x00, 0x80); // the first series' navy
const QColor GridColour(0xD9, 0xD9, 0xD9);
const QColor MinorGridColour(0xEF, 0xEF, 0xEF);
const QColor WorkspaceColour(0xAB, 0xAB, 0xAB); // around the chart area, as around a page
constexpr double SceneMargin = 8; // points of workspace around the chart area

QFont chartFont(int points, bool bold = false)
{
    // Scene units are points, so a pixel size in scene units is a size in points.
    QFont font(u"Liberation Sans"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

QColor paletteOr(int colorIndex, const QColor& automatic)
{
    const auto rgb = chart::paletteColour(colorIndex);
    return rgb ? QColor::fromRgb(QRgb(*rgb)) : automatic;
}

/// The pen of a border, in points, as the workbook file draws it.
QPen borderPen(const chart::Border& border, const QColor& automatic)
{
    if (border.LineStyle() == chart::xlNone)
        return Qt::NoPen;
    QPen pen(paletteOr(border.ColorIndex(), automatic));
    switch (border.Weight()) {
    case chart::xlHairline: pen.setWidthF(0); break; // the thinnest the device draws
    case chart::xlMedium: pen.setWidthF(1.5); break;
    case chart::xlThick: pen.setWidthF(2.25); break;
    default: pen.setWidthF(0.75); break;
    }
    switch (border.LineStyle()) {
    case chart::xlDash: pen.setStyle(Qt::DashLine); break;
    case chart::xlDot: pen.setStyle(Qt::DotLine); break;
    case chart::xlDashDot: pen.setStyle(Qt::DashDotLine); break;
    case chart::xlDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

QBrush fillBrush(int colorIndex, const QColor& automatic)
{
    if (colorIndex == chart::xlNone)
        return Qt::NoBrush;
    return paletteOr(colorIndex, automatic);
}

/// The numbers a spreadsheet shows on its axes here: decimal comma, no thousands separator.
QLocale axisLocale()
{
    QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

std::vector<QPointF> plottedPoints(const chart::Chart& model)
{
    std::vector<QPointF> points;
    if (model.series().empty())
        return points;
    for (const chart::Point& p : model.series().front()->points())
        if (std::isfinite(p.x) && std::isfinite(p.y))
            points.emplace_back(p.x, p.y);
    return points;
}

} // namespace

/// The trendline label: its text over its fill, in its border.
class ChartSheetView::LabelBox : public QGraphicsTextItem {
public:
    LabelBox(const chart::DataLabel& label, QGraphicsItem* parent)
        : QGraphicsTextItem(parent),
          m_border(borderPen(*label.border(), Qt::black)),
          m_fill(fillBrush(label.interior()->ColorIndex(), Qt::white)),
          m_shadow(label.Shadow())
    {
        setFont(chartFont(10));
        setDefaultTextColor(Qt::black);
        document()->setDocumentMargin(3);
        writeTrendlineLabel(*document(), label.text());
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        const QRectF box = boundingRect();
        if (m_shadow)
            painter->fillRect(box.translated(3, 3), QColor(0, 0, 0, 128));
        painter->setPen(m_border);
        painter->setBrush(m_fill);
        painter->drawRect(box);
        QGraphicsTextItem::paint(painter, option, widget);
    }

private:
    QPen m_border;
    QBrush m_fill;
    bool m_shadow;
};

ChartSheetView::ChartSheetView(std::shared_ptr<const chart::Chart> model, QWidget* parent)
    : QChartView(new QChart, parent), m_model(std::move(model))
{
    m_chart = chart();
    setRenderHint(QPainter::Antialiasing);
    setBackgroundBrush(WorkspaceColour);
    setAccessibleName(u"Gráfico"_s);

    // The view made the chart as large as itself; the chart area has the file's size instead,
    // and the view zooms it.
    const QRectF area(0, 0, ChartAreaWidth, ChartAreaHeight);
    m_chart->setGeometry(area);
    m_chart->setMinimumSize(area.size());
    setMinimumSize(240, 160);
    setSceneRect(area.adjusted(-SceneMargin, -SceneMargin, SceneMargin, SceneMargin));

    m_chart->setBackgroundRoundness(0);
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setDropShadowEnabled(false);
    m_chart->setMargins(QMargins(12, 12, 12, 12));
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(axisLocale());

    if (m_model->HasTitle()) {
        m_chart->setTitle(m_model->titleText());
        m_chart->setTitleFont(chartFont(12, true));
        m_chart->setTitleBrush(Qt::black);
    }
    m_chart->legend()->setVisible(m_model->HasLegend());
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->legend()->setFont(chartFont(10));

    const auto plotArea = m_model->plotArea();
    m_chart->setPlotAreaBackgroundVisible(true);
    m_chart->setPlotAreaBackgroundPen(borderPen(*plotArea->border(), Qt::black));
    m_chart->setPlotAreaBackgroundBrush(fillBrush(plotArea->interior()->ColorIndex(), Qt::white));

    addSeries();
    addTrendline();
    setAxes();
}

ChartSheetView::~ChartSheetView() = default;

void ChartSheetView::addSeries()
{
    if (m_model->series().empty())
        return;
    const chart::Series& series = *m_model->series().front();
    QList<QPointF> points;
    for (const QPointF& p : plottedPoints(*m_model))
        points << p;

    // A series with a line of its own is joined in the order of its cells.
    if (const QPen line = borderPen(*series.border(), SeriesColour); line.style() != Qt::NoPen) {
        m_line = new QLineSeries;
        m_line->setPen(line);
        m_line->replace(points);
        m_chart->addSeries(m_line);
        for (QLegendMarker* marker : m_chart->legend()->markers(m_line))
            marker->setVisible(false); // the legend names the points, not their joins
    }

    m_points = new QScatterSeries;
    m_points->setName(u"Série1"_s);
    m_points->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    m_points->setMarkerSize(7);
    m_points->setColor(SeriesColour);
    m_points->setBorderColor(SeriesColour);
    m_points->replace(points);
    m_chart->addSeries(m_points);
}

void ChartSheetView::addTrendline()
{
    if (m_model->series().empty() || m_model->series().front()->trendlines().empty())
        return;
    const chart::Trendline& trendline = *m_model->series().front()->trendlines().front();
    const std::vector<QPointF> points = plottedPoints(*m_model);
    if (points.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(points.begin(), points.end(),
                                                       [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    // The trendline is not extended: it runs over the points' range and no further.
    const chart::PowerFit fit = trendline.fit();
    m_curve = new QLineSeries;
    m_curve->setName(u"Potência (Série1)"_s);
    m_curve->setPen(QPen(Qt::black, 0.75));
    QList<QPointF> curve;
    for (const QPointF& p : powerCurve(fit, lowest->x(), highest->x(), 256))
        curve << p;
    m_curve->replace(curve);
    m_chart->addSeries(m_curve);

    const auto label = trendline.dataLabel();
    if (!label)
        return;
    m_label = new LabelBox(*label, m_chart);
    m_label->setZValue(100);
    // Placed by the chart when the model gives no position: inside the plot area's top right.
    m_chart->layout()->activate();
    const QRectF plot = m_chart->plotArea();
    const QSizeF size = m_label->boundingRect().size();
    m_label->setPos(label->Left().value_or(plot.right() - size.width() - 12),
                    label->Top().value_or(plot.top() + 12));
}

void ChartSheetView::setAxes()
{
    for (QAbstractAxis* axis : {m_xAxis, m_yAxis}) {
        if (!axis)
            continue;
        m_chart->removeAxis(axis);
        delete axis;
    }

    const std::vector<QPointF> points = plottedPoints(*m_model);
    double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
    if (!points.empty()) {
        xLow = xHigh = points.front().x();
        yLow = yHigh = points.front().y();
        for (const QPointF& p : points) {
            xLow = std::min(xLow, p.x());
            xHigh = std::max(xHigh, p.x());
            yLow = std::min(yLow, p.y());
            yHigh = std::max(yHigh, p.y());
        }
    }

    const auto style = [](QAbstractAxis* axis, const QString& title, bool grid) {
        axis->setLabelsFont(chartFont(10));
        axis->setLabelsColor(Qt::black);
        axis->setLinePen(QPen(Qt::black, 0.75));
        axis->setGridLinePen(QPen(GridColour, 0.75));
        axis->setGridLineVisible(grid);
        if (!title.isEmpty()) {
            axis->setTitleText(title);
            axis->setTitleFont(chartFont(10, true));
            axis->setTitleBrush(Qt::black);
        }
    };
    const QString xTitle = m_model->axis(chart::xlCategory)->titleText();
    const QString yTitle = m_model->axis(chart::xlValue)->titleText();

    if (m_log) {
        const auto logAxis = [&](double low, double high, const QString& title) {
            const AxisScale scale = logScale(low, high);
            auto* axis = new QLogValueAxis;
            axis->setBase(10);
            axis->setRange(scale.min, scale.max);
            // Not "%g": Qt Charts 6.4 draws no labels for it on a log axis with localized numbers.
            axis->setLabelFormat(u"%.%1f"_s.arg(scale.decimals));
            axis->setMinorTickCount(8);
            axis->setMinorGridLinePen(QPen(MinorGridColour, 0.75));
            axis->setMinorGridLineVisible(true);
            style(axis, title, true);
            return axis;
        };
        m_xAxis = logAxis(xLow, xHigh, xTitle);
        m_yAxis = logAxis(yLow, yHigh, yTitle);
    } else {
        const auto linearAxis = [&](double low, double high, const QString& title, bool grid) {
            const AxisScale scale = points.empty() ? AxisScale{} : linearScale(low, high);
            auto* axis = new QValueAxis;
            axis->setRange(scale.min, scale.max);
            axis->setTickType(QValueAxis::TicksFixed);
            axis->setTickCount(scale.ticks());
            axis->setMinorTickCount(0);
            axis->setLabelFormat(u"%.%1f"_s.arg(scale.decimals));
            style(axis, title, grid);
            return axis;
        };
        m_xAxis = linearAxis(xLow, xHigh, xTitle, false);
        m_yAxis = linearAxis(yLow, yHigh, yTitle, true);
    }
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : m_chart->series()) {
        series->attachAxis(m_xAxis);
        series->attachAxis(m_yAxis);
    }
}

bool ChartSheetView::logScalesPossible() const
{
    const std::vector<QPointF> points = plottedPoints(*m_model);
    return !points.empty()
           && std::all_of(points.begin(), points.end(), [](const QPointF& p) { return p.x() > 0 && p.y() > 0; });
}

void ChartSheetView::setLogScales(bool on)
{
    if (on == m_log || (on && !logScalesPossible()))
        return;
    m_log = on;
    setAxes();
}

QGraphicsTextItem* ChartSheetView::trendlineLabel() const
{
    return m_label;
}

void ChartSheetView::paintChart(QPainter* painter, const QRectF& target) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    scene()->render(painter, target, m_chart->sceneBoundingRect(), Qt::IgnoreAspectRatio);
}

void ChartSheetView::resizeEvent(QResizeEvent* event)
{
    // Not QChartView's: that one would make the chart as large as the view.
    QGraphicsView::resizeEvent(event);
    fitInView(sceneRect(), Qt::KeepAspectRatio);
}

} // namespace chartwindow
