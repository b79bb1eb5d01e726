// SPDX-License-Identifier: GPL-3.0-or-later
// The chart sheet of a build without Qt Charts: the title, the points on linear scales
// and a line that says the full drawing is missing here. The workbook's file is the same.
#include "chart/window/chartsheetview.h"

#include "chart/automation/chartobject.h"
#include "chart/automation/series.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

// Draws a chart sheet with QPainter alone. paintEvent fits the fixed chart area into the widget
// and passes the rectangle to paintChart, which works on the painter and target it is given, so
// its measures all derive from the target's width. The points come from the helper here, which
// reads the first series only and drops a point with a NaN or infinite coordinate, since one such
// value would spoil the scale. Log scales, tool tips and the site marker get fixed negative
// answers.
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

ChartSheetView::ChartSheetView(std::shared_ptr<const chart::Chart> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model))
{
    setAccessibleName(u"Gráfico"_s);
    setMinimumSize(240, 160);
}

ChartSheetView::~ChartSheetView() = default;

// False for every model, which makes frmWorkbook disable its log scale check box; setLogScales can
// therefore ignore its argument.
bool ChartSheetView::logScalesPossible() const
{
    return false;
}

void ChartSheetView::setLogScales(bool) {}

void ChartSheetView::paintChart(QPainter* painter, const QRectF& target) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(target, Qt::white);
    const double unit = target.width() / ChartAreaWidth;
    QFont font = painter->font();
    // The floor of 1 keeps the size valid for a very narrow target: QFont accepts only point sizes
    // above zero.
    font.setPointSizeF(std::max(1.0, 10 * unit));
    painter->setFont(font);
    painter->setPen(Qt::black);
    // The margins hold the texts: the title strip is 45 units high within the 50 above the frame,
    // and the note starts 50 units above the bottom, within the 60 below it.
    const QRectF plot = target.adjusted(60 * unit, 50 * unit, -30 * unit, -60 * unit);
    if (m_model->HasTitle())
        painter->drawText(QRectF(target.left(), target.top(), target.width(), 45 * unit), Qt::AlignCenter,
                          m_model->titleText());
    painter->drawRect(plot);
    const std::vector<QPointF> points = plottedPoints(*m_model);
    if (!points.empty()) {
        const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                      [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                      [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        // Each axis includes zero unless the data lie wholly below it, and its span is never zero,
        // as the mapping below divides by it. Data from 4 to 10 give 0 to 10; points all at 0 give
        // 0 to 1; points all at -3 give -3 to -2.
        const double x0 = std::min(0.0, minX->x()), x1 = maxX->x() > x0 ? maxX->x() : x0 + 1;
        const double y0 = std::min(0.0, minY->y()), y1 = maxY->y() > y0 ? maxY->y() : y0 + 1;
        painter->setBrush(QColor(0, 0, 128));
        for (const QPointF& p : points) {
            // On an axis from 0 to 10, x = 4 lands at 0.4 of the frame's width. The y term is
            // subtracted from the bottom because painter coordinates grow downwards.
            const QPointF at(plot.left() + (p.x() - x0) / (x1 - x0) * plot.width(),
                             plot.bottom() - (p.y() - y0) / (y1 - y0) * plot.height());
            painter->drawEllipse(at, 3 * unit, 3 * unit);
        }
    }
    painter->drawText(QRectF(target.left(), target.bottom() - 50 * unit, target.width(), 45 * unit), Qt::AlignCenter,
                      u"Desenho simplificado: esta versão não tem a biblioteca de gráficos completa.\n"
                      u"A pasta de trabalho salva (.xlsx) tem o gráfico inteiro, com a linha de tendência."_s);
    painter->restore();
}

void ChartSheetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QRectF area(0, 0, ChartAreaWidth, ChartAreaHeight);
    // The smaller ratio keeps the proportions and lets the whole area fit; the spare room shows
    // the window colour on both sides.
    const double scale = std::min(width() / area.width(), height() / area.height());
    area.setSize(area.size() * scale);
    area.moveCenter(QRectF(rect()).center());
    paintChart(&painter, area);
}

void ChartSheetView::setStationNames(std::vector<StationName> names)
{
    m_names = std::move(names);
}

QString ChartSheetView::pointToolTip(int) const
{
    return {};
}

void ChartSheetView::setRegionalMarks(const RegionalMarks& marks)
{
    m_marks = marks;
    update();
}

void ChartSheetView::setRegionalMarksVisible(bool visible)
{
    m_marksVisible = visible;
    update();
}

bool ChartSheetView::regionalMarksVisible() const
{
    return m_marksVisible;
}

std::optional<QPointF> ChartSheetView::siteMarkerPosition() const
{
    return std::nullopt;
}

void ChartSheetView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

} // namespace chartwindow
