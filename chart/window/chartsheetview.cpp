// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/chartsheetview.h"

#include "chart/window/curve.h"
#include "chart/window/labeltext.h"

#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/numberformat.h"
#include "chart/palette.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"

#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QScatterSeries>
#include <QFontMetricsF>
#include <QTextDocument>
#include <QCursor>
#include <QToolTip>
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

// Looks a palette index up and falls back to `automatic` when the palette gives no colour for it.
// The callers therefore pass the colour wanted where the model names none.
QColor paletteOr(int colorIndex, const QColor& automatic)
{
    // QColor::fromRgb(QRgb) ignores the alpha byte and gives an opaque colour, so the palette
    // value needs no alpha of its own.
    const auto rgb = chart::paletteColour(colorIndex);
    return rgb ? QColor::fromRgb(QRgb(*rgb)) : automatic;
}

/// The pen of a border, in points, as the workbook file draws it.
QPen borderPen(const chart::Border& border, const QColor& automatic)
{
    // Qt::NoPen doubles as the answer "no line": addSeries() tests the returned style for it to
    // decide whether the points are joined at all.
    if (border.LineStyle() == chart::xlNone)
        return Qt::NoPen;
    QPen pen(paletteOr(border.ColorIndex(), automatic));
    // Apart from the hairline, these widths are scene units and grow with the view's zoom. Width 0
    // makes a cosmetic pen, which stays one device pixel wide at whatever scale.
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

// Turns a model colour index into a brush. xlNone has to be settled before the palette lookup,
// since paletteOr() has no way to say "no fill" and would answer with a colour.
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

// Takes the first series only and drops points with a NaN or infinite coordinate. The position of
// a point in this list is also its index in m_points and in m_rowOfPoint, so a change to the
// filter here must be repeated in addSeries().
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

/// Shown over the chart only: a colour the workbook's chart does not use.
const QColor FlagColour(0xD0, 0x20, 0x20);
const QColor SiteColour(0xF0, 0x90, 0x00);

} // namespace

/// The regional marks over the plot area: rings around the flagged stations, and the site
/// as a filled circle on a vertical bar from the interval's lower to its upper end.
class ChartSheetView::MarksItem : public QGraphicsItem {
public:
    // As a child of the chart the item shares its coordinate system, so the results of
    // QChart::mapToPosition() can be drawn without conversion. It reads view->m_chart, which must
    // be set before.
    explicit MarksItem(ChartSheetView* view)
        : QGraphicsItem(view->m_chart), m_view(view)
    {
        // Above the series, below the trendline label, which addTrendline() puts at 100.
        setZValue(50);
        // Mouse presses and hovering pass through to the items beneath, otherwise an item that
        // spans the whole chart would keep QScatterSeries::hovered from firing.
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
    }

    // The chart's geometry is set once, in the view's constructor, so this rectangle stays put.
    // Code that resizes the chart later would have to call prepareGeometryChange() here.
    QRectF boundingRect() const override { return m_view->m_chart->rect(); }

    // Positions are mapped anew on each paint and not stored, so after a change of axes or plot
    // area an update() is enough to move the marks along.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        QChart* chart = m_view->m_chart;
        QScatterSeries* points = m_view->m_points;
        const RegionalMarks& marks = m_view->m_marks;
        // Without the scatter series there is nothing to map coordinates by.
        if (!points)
            return;
        painter->save();
        painter->setClipRect(chart->plotArea());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(FlagColour, 1.5));
        // Flagged numbers are cell positions, not point indexes, because cells without a usable
        // number have no point. With cells 0, 2 and 3 plotted, m_rowOfPoint is {0, 2, 3}: a
        // flagged 2 is found at index 1 and rings the second point, while a flagged 1 is not found
        // and is skipped.
        for (const int row : marks.flagged) {
            const auto at = std::find(m_view->m_rowOfPoint.begin(), m_view->m_rowOfPoint.end(), row);
            if (at == m_view->m_rowOfPoint.end())
                continue;
            const QPointF centre = chart->mapToPosition(points->at(int(at - m_view->m_rowOfPoint.begin())), points);
            painter->drawEllipse(centre, 7.0, 7.0);
        }
        if (marks.site) {
            const RegionalMarks::Site& site = *marks.site;
            // The site belongs to no series. Mapping it through `points` applies the axes attached
            // to that series, so it lands on the same scales, linear or logarithmic.
            const QPointF centre = chart->mapToPosition(QPointF(site.area, site.q), points);
            // The bar needs both ends; with one of them missing only the circle is drawn.
            if (site.low && site.high) {
                const QPointF low = chart->mapToPosition(QPointF(site.area, *site.low), points);
                const QPointF high = chart->mapToPosition(QPointF(site.area, *site.high), points);
                painter->setPen(QPen(Qt::black, 1.25));
                painter->drawLine(low, high);
                // The end caps are 10 points wide, centred on the bar. They are offset after
                // mapping, so their width does not depend on the axis scale.
                painter->drawLine(low - QPointF(5, 0), low + QPointF(5, 0));
                painter->drawLine(high - QPointF(5, 0), high + QPointF(5, 0));
            }
            // The circle comes after the bar so that it covers the bar's middle.
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(SiteColour);
            painter->drawEllipse(centre, 5.0, 5.0);
        }
        // Drawn last, so the key's white box covers marks that happen to lie under it.
        paintKey(painter, chart->plotArea());
        painter->restore();
    }

    /// What the rings, the site and its bar mean, so that a saved picture tells it too: one
    /// line per kind of mark, each after its own symbol, in a box in the top right corner of
    /// the plot area, above the trendline label.
    void paintKey(QPainter* painter, const QRectF& plot) const
    {
        // The code below picks lines by position and relies on the order marksKey() builds: rings,
        // site, interval. A new kind of line there needs a matching step here.
        const QStringList lines = m_view->marksKey();
        if (lines.isEmpty())
            return;
        const RegionalMarks& marks = m_view->m_marks;
        const QFont font = chartFont(8);
        const QFontMetricsF metrics(font);
        const double symbol = 16;
        const double lineHeight = std::max(metrics.height(), 14.0);
        double textWidth = 0;
        for (const QString& line : lines)
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
        // The 12 and the 6 are padding. With a text width of 150 and three lines of 14 the box is
        // 16 + 150 + 12 = 178 wide and 3 × 14 + 6 = 48 high; in a plot area whose right edge is at
        // 700 its left edge falls at 700 − 178 − 6 = 516.
        const QSizeF size(symbol + textWidth + 12, lineHeight * double(lines.size()) + 6);
        const QRectF box(QPointF(plot.right() - size.width() - 6, plot.top() + 6), size);
        painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 0.75));
        painter->setBrush(Qt::white);
        painter->drawRect(box);
        painter->setFont(font);
        double y = box.top() + 3;
        // Both lambdas read `y` by reference, and text() moves it to the next line. Each symbol
        // must therefore be drawn before its text, or it would end up one line too low.
        const auto symbolCentre = [&] { return QPointF(box.left() + 4 + symbol / 2, y + lineHeight / 2); };
        const auto text = [&](const QString& line) {
            painter->setPen(Qt::black);
            painter->drawText(QRectF(box.left() + 8 + symbol, y, textWidth + 2, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
            y += lineHeight;
        };
        // text() leaves the pen black, so each symbol sets the pen it needs instead of relying on
        // the one before.
        if (!marks.flagged.empty()) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(FlagColour, 1.5));
            painter->drawEllipse(symbolCentre(), 5.0, 5.0);
            text(lines[0]);
        }
        if (marks.site) {
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(SiteColour);
            painter->drawEllipse(symbolCentre(), 4.0, 4.0);
            // The site's line is the first when no station is flagged, and the second after the
            // line for the rings.
            text(lines[marks.flagged.empty() ? 0 : 1]);
            // The same condition under which marksKey() appends the interval's line, which makes
            // lines.back() that line and not the site's.
            if (marks.site->low && marks.site->high) {
                const QPointF c = symbolCentre();
                painter->setPen(QPen(Qt::black, 1.25));
                painter->drawLine(c - QPointF(0, 5), c + QPointF(0, 5));
                painter->drawLine(c + QPointF(-4, -5), c + QPointF(4, -5));
                painter->drawLine(c + QPointF(-4, 5), c + QPointF(4, 5));
                text(lines.back());
            }
        }
    }

private:
    // Not owned. The item keeps no copy of the marks and reads the view's current fields whenever
    // it paints.
    ChartSheetView* m_view;
};

/// The trendline label: its text over its fill, in its border.
class ChartSheetView::LabelBox : public QGraphicsTextItem {
public:
    // The border, fill, shadow and text are taken from the model once, here; a later change to the
    // label in the model does not reach the box.
    LabelBox(const chart::DataLabel& label, QGraphicsItem* parent)
        : QGraphicsTextItem(parent),
          m_border(borderPen(*label.border(), Qt::black)),
          m_fill(fillBrush(label.interior()->ColorIndex(), Qt::white)),
          m_shadow(label.Shadow())
    {
        setFont(chartFont(10));
        setDefaultTextColor(Qt::black);
        // The margin is part of boundingRect(), so it also sets the distance between the text and
        // the border drawn in paint().
        document()->setDocumentMargin(3);
        writeTrendlineLabel(*document(), label.text());
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        const QRectF box = boundingRect();
        if (m_shadow)
            painter->fillRect(box.translated(3, 3), QColor(0, 0, 0, 128));
        // The fill goes down before the base class paints, because the text would be hidden
        // beneath it otherwise.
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

// Builds the whole chart from `model`, which must not be null. Later calls change only the axes,
// the station names and the regional marks; the series and the trendline are not rebuilt.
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
    // The area is about 733 × 478.6 points. With the margin of 8 on each side the scene is about
    // 749 × 494.6, which is what resizeEvent() fits into the view.
    m_chart->setGeometry(area);
    m_chart->setMinimumSize(area.size());
    setMinimumSize(240, 160);
    setSceneRect(area.adjusted(-SceneMargin, -SceneMargin, SceneMargin, SceneMargin));

    m_chart->setBackgroundRoundness(0);
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setDropShadowEnabled(false);
    m_chart->setMargins(QMargins(12, 12, 12, 12));
    // Both calls are needed: Qt Charts applies the chart's locale, and with it the decimal comma,
    // to axis labels only when number localization is on.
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

    // The order matters: setAxes() attaches the axes to the series present at that moment, so the
    // points and the curve must be in the chart first. The marks item does not exist yet during
    // that call, which is why setAxes() and siteShown() test it for null.
    addSeries();
    addTrendline();
    setAxes();
    m_marksItem = new MarksItem(this);
    // A new plot area moves the mapped positions of the marks, but Qt does not know that this item
    // depends on it, so the repaint is asked for.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_marksItem->update(); });
}

ChartSheetView::~ChartSheetView() = default;

void ChartSheetView::addSeries()
{
    // Leaves m_points null, the state that marksKey(), pointToolTip() and siteMarkerPosition()
    // test for.
    if (m_model->series().empty())
        return;
    const chart::Series& series = *m_model->series().front();
    QList<QPointF> points;
    for (const QPointF& p : plottedPoints(*m_model))
        points << p;
    // The cells behind each plotted point, picked as Series::points() and plottedPoints() pick them.
    const QVariantList xs = series.XValues();
    const QVariantList ys = series.Values();
    // Records the cell position of each point that passes the filter. Values of 12.5, a blank and
    // 9.1 beside three numeric x cells give m_rowOfPoint {0, 2}. When the columns differ in
    // length, the surplus cells of the longer one are ignored.
    for (qsizetype i = 0; i < std::min(xs.size(), ys.size()); ++i)
        if (chart::isNumber(xs[i]) && chart::isNumber(ys[i]) && std::isfinite(xs[i].toDouble())
            && std::isfinite(ys[i].toDouble()))
            m_rowOfPoint.push_back(int(i));

    // A series with a line of its own is joined in the order of its cells.
    if (const QPen line = borderPen(*series.border(), SeriesColour); line.style() != Qt::NoPen) {
        m_line = new QLineSeries;
        m_line->setPen(line);
        m_line->replace(points);
        m_chart->addSeries(m_line);
        // The legend has markers for a series only once it is in the chart, so this has to follow
        // addSeries().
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
    connect(m_points, &QScatterSeries::hovered, this, &ChartSheetView::pointHovered);
}

// Draws the first trendline of the first series and, if the model has one, its label. On an early
// return m_curve and m_label stay null.
void ChartSheetView::addTrendline()
{
    if (m_model->series().empty() || m_model->series().front()->trendlines().empty())
        return;
    const chart::Trendline& trendline = *m_model->series().front()->trendlines().front();
    const std::vector<QPointF> points = plottedPoints(*m_model);
    if (points.empty())
        return;
    // Dereferencing the two iterators below relies on the check for an empty list above; for an
    // empty range both would be the end iterator.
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
    // The chart takes ownership of the series here.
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
    // Left and Top fall back separately, so the model may give just one of them. With the plot
    // area's right edge at 700 and a label 120 wide, the automatic left is 700 − 120 − 12 = 568.
    m_label->setPos(label->Left().value_or(plot.right() - size.width() - 12),
                    label->Top().value_or(plot.top() + 12));
}

// Replaces both axes with new ones of the type m_log asks for. Linear and logarithmic axes are
// different Qt classes, so switching means building them again, not changing a property.
void ChartSheetView::setAxes()
{
    for (QAbstractAxis* axis : {m_xAxis, m_yAxis}) {
        if (!axis)
            continue;
        // removeAxis() hands ownership back to the caller, hence the delete. It also detaches the
        // axis from the series first. The two members dangle until they are assigned again below;
        // on the first call both are null.
        m_chart->removeAxis(axis);
        delete axis;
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
        const auto logAxis = [&](const QString& title) {
            auto* axis = new QLogValueAxis;
            axis->setBase(10);
            // Eight minor ticks divide a decade at 2, 3, … 9 times its lower end, the usual
            // logarithmic grid.
            axis->setMinorTickCount(8);
            axis->setMinorGridLinePen(QPen(MinorGridColour, 0.75));
            axis->setMinorGridLineVisible(true);
            style(axis, title, true);
            return axis;
        };
        m_xAxis = logAxis(xTitle);
        m_yAxis = logAxis(yTitle);
    } else {
        const auto linearAxis = [&](const QString& title, bool grid) {
            auto* axis = new QValueAxis;
            axis->setTickType(QValueAxis::TicksFixed);
            axis->setMinorTickCount(0);
            style(axis, title, grid);
            return axis;
        };
        // On linear scales only the value axis has grid lines, so the grid is horizontal.
        m_xAxis = linearAxis(xTitle, false);
        m_yAxis = linearAxis(yTitle, true);
    }
    // Done before the axes join the chart, so they enter it with their final range and label
    // format.
    setScales(siteShown());
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
    // attachAxis() works only for an axis already added to the chart, so this follows the two
    // addAxis() calls. A series left out would not follow the new scales.
    for (QAbstractSeries* series : m_chart->series()) {
        series->attachAxis(m_xAxis);
        series->attachAxis(m_yAxis);
    }
    if (m_marksItem)
        m_marksItem->update();
}

// True only when there is a site and the marks are visible: hidden marks must not stretch the
// axes. The null test covers the call made from the constructor.
bool ChartSheetView::siteShown() const
{
    return m_marks.site && m_marksItem && m_marksItem->isVisible();
}

// Const because it changes the axis objects, not the view's own fields. The range is computed from
// the points each time, so leaving the site out brings back the range of the points alone.
void ChartSheetView::setScales(bool withSite) const
{
    std::vector<QPointF> points = plottedPoints(*m_model);
    double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
    if (!points.empty()) {
        // The site and its interval stay inside the axes.
        if (withSite && m_marks.site) {
            const RegionalMarks::Site& site = *m_marks.site;
            // The site's value and the interval's ends are added as extra points in a local copy.
            // With areas from 50 to 400 and a site at 900 the x range becomes 50 to 900, before
            // rounding by the scale functions. Missing or non-finite values are left out.
            for (const std::optional<double>& y : {std::optional<double>(site.q), site.low, site.high})
                if (y && std::isfinite(*y) && std::isfinite(site.area))
                    points.emplace_back(site.area, *y);
        }
        // Starting from the first point and not from 0 and 1 keeps those defaults from widening
        // the range.
        xLow = xHigh = points.front().x();
        yLow = yHigh = points.front().y();
        for (const QPointF& p : points) {
            xLow = std::min(xLow, p.x());
            xHigh = std::max(xHigh, p.x());
            yLow = std::min(yLow, p.y());
            yHigh = std::max(yHigh, p.y());
        }
    }
    const auto scale = [&](QAbstractAxis* axis, double low, double high) {
        if (auto* log = qobject_cast<QLogValueAxis*>(axis)) {
            const AxisScale s = logScale(low, high);
            // The label format comes from the scale's decimals: arg() replaces only the "%1", so 2
            // decimals give "%.2f".
            log->setRange(s.min, s.max);
            // Not "%g": Qt Charts 6.4 draws no labels for it on a log axis with localized numbers.
            log->setLabelFormat(u"%.%1f"_s.arg(s.decimals));
        } else if (auto* linear = qobject_cast<QValueAxis*>(axis)) {
            // Without points the default AxisScale is used instead of one computed from the
            // placeholder range.
            const AxisScale s = points.empty() ? AxisScale{} : linearScale(low, high);
            linear->setRange(s.min, s.max);
            // TicksFixed spreads the ticks evenly from end to end, so they fall on round values
            // only if the count belongs to this same range.
            linear->setTickCount(s.ticks());
            linear->setLabelFormat(u"%.%1f"_s.arg(s.decimals));
        }
    };
    scale(m_xAxis, xLow, xHigh);
    scale(m_yAxis, yLow, yHigh);
}

// The emptiness test is needed because std::all_of is true for an empty range. Zero is refused
// too, having no logarithm.
bool ChartSheetView::logScalesPossible() const
{
    const std::vector<QPointF> points = plottedPoints(*m_model);
    return !points.empty()
           && std::all_of(points.begin(), points.end(), [](const QPointF& p) { return p.x() > 0 && p.y() > 0; });
}

void ChartSheetView::setLogScales(bool on)
{
    // Switching back to linear is not held to the condition. A refused request leaves m_log
    // unchanged, so a caller can read logScales() to learn the outcome.
    if (on == m_log || (on && !logScalesPossible()))
        return;
    m_log = on;
    setAxes();
}

QGraphicsTextItem* ChartSheetView::trendlineLabel() const
{
    return m_label;
}

// Renders the chart's own rectangle and not the scene's, which leaves out the workspace margin.
// The aspect ratio is ignored, so a caller who wants the proportions kept must choose `target`
// accordingly.
void ChartSheetView::paintChart(QPainter* painter, const QRectF& target) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // What the view shows, the regional marks included while the panel shows them.
    scene()->render(painter, target, m_chart->sceneBoundingRect(), Qt::IgnoreAspectRatio);
}

// No repaint is needed, as the names are looked up when a tooltip is built.
void ChartSheetView::setStationNames(std::vector<StationName> names)
{
    m_names = std::move(names);
}

// Depends on the marks held, not on their visibility: hidden marks still give their lines.
QStringList ChartSheetView::marksKey() const
{
    QStringList lines;
    if (!m_points)
        return lines;
    if (!m_marks.flagged.empty())
        lines << u"Posto discrepante ou influente"_s;
    if (m_marks.site) {
        lines << u"Local estimado pela curva regional"_s;
        // Must stay the same test as in paintKey(). A confidence of 0, the default, gives the text
        // without a percentage; 0.95 is passed on as 95.
        if (m_marks.site->low && m_marks.site->high)
            lines << (m_marks.site->confidence > 0
                          ? u"Intervalo de previsão de %1 %"_s.arg(chart::plainNumber(m_marks.site->confidence * 100, 3,
                                                                                       QLocale().decimalPoint()))
                          : u"Intervalo de previsão"_s);
    }
    return lines;
}

QString ChartSheetView::pointToolTip(int index) const
{
    if (!m_points || index < 0 || index >= m_points->count() || index >= int(m_rowOfPoint.size()))
        return {};
    // Names go by cell position, not by point index. With m_rowOfPoint {0, 2}, index 1 is row 2,
    // shown as "(posto 3)" if it has no name.
    const int row = m_rowOfPoint[std::size_t(index)];
    const QPointF p = m_points->at(index);
    const QLocale locale;
    // The list of names may be shorter than the series; a row beyond it gets an empty name, and
    // with it the numbered fallback and a blank river.
    const StationName name = row < int(m_names.size()) ? m_names[std::size_t(row)] : StationName{};
    // The four values go into one arg() call, which replaces them in a single pass, so a "%2"
    // inside a station's name is left as it is.
    return u"Posto: %1\nRio: %2\nÁrea: %3 km²\nq: %4 l/s.km²"_s.arg(
        name.posto.isEmpty() ? u"(posto %1)"_s.arg(row + 1) : name.posto, name.rio,
        // The area as the grid shows it, the computed q to six significant digits.
        chart::plainNumber(p.x(), 0, locale.decimalPoint()), chart::plainNumber(p.y(), 6, locale.decimalPoint()));
}

void ChartSheetView::pointHovered(const QPointF& point, bool state)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    const QList<QPointF> points = m_points->points();
    // The signal carries the point's value and not its index. Where points coincide, the first of
    // them is the one described.
    const qsizetype index = points.indexOf(point);
    if (index >= 0)
        QToolTip::showText(QCursor::pos(), pointToolTip(int(index)), this);
}

void ChartSheetView::setRegionalMarks(const RegionalMarks& marks)
{
    // Compared before m_marks is overwritten. Past the first test both sites are present or both
    // absent, so m_marks.site can be dereferenced when marks.site is set. The confidence is left
    // out because it changes the key and not the axis ranges.
    const bool siteChanged = marks.site.has_value() != m_marks.site.has_value()
                             || (marks.site && (marks.site->area != m_marks.site->area || marks.site->q != m_marks.site->q
                                                || marks.site->low != m_marks.site->low
                                                || marks.site->high != m_marks.site->high));
    m_marks = marks;
    // Also runs when the site is taken away, which returns the axes to the points alone.
    if (siteChanged)
        setScales(siteShown());
    m_marksItem->update();
}

void ChartSheetView::setRegionalMarksVisible(bool visible)
{
    if (visible == m_marksItem->isVisible())
        return;
    m_marksItem->setVisible(visible);
    // Only a site can have stretched the axes; the rings lie on points that are already in range.
    if (m_marks.site)
        setScales(visible);
}

bool ChartSheetView::regionalMarksVisible() const
{
    return m_marksItem->isVisible();
}

// Gives the position of the circle's centre, even while the marks are hidden.
std::optional<QPointF> ChartSheetView::siteMarkerPosition() const
{
    if (!m_marks.site || !m_points)
        return std::nullopt;
    return m_chart->mapToPosition(QPointF(m_marks.site->area, m_marks.site->q), m_points);
}

void ChartSheetView::resizeEvent(QResizeEvent* event)
{
    // Not QChartView's: that one would make the chart as large as the view.
    QGraphicsView::resizeEvent(event);
    // The scene rectangle is fixed, so resizing the view changes only the zoom; positions in the
    // chart stay in points.
    fitInView(sceneRect(), Qt::KeepAspectRatio);
}

} // namespace chartwindow
