// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/window/gumbelpaperview.h"

#include "series/window/hydrographview.h"
#include "series/window/localtext.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace serieswindow {

// Draws the annual maxima and the fitted curves on Gumbel paper. setAnalysis keeps a copy of the
// analysis and derives both axis ranges from it, setChosen records which distribution to stress,
// and each asks for a repaint. paintEvent reads that state and places everything through xOf and
// yOf, which measure from plotArea, so a resize needs no new analysis. The flow axis is scaled by
// the analysis' own choice while the heavy line follows setChosen, so a caller changing the
// distribution has to keep the two in step.
GumbelPaperView::GumbelPaperView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Papel de Gumbel"));
    // Qt does not clear the background for a widget with this attribute, so paintEvent has to fill
    // the whole rectangle itself before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral(
        "Papel de probabilidade de Gumbel: na horizontal, a variável reduzida y = −ln(−ln(1 − 1/T));\n"
        "em cima, os tempos de retorno T em anos; na vertical, a vazão em m³/s.\n"
        "Os pontos são os máximos anuais ordenados, cada um na posição de Weibull i/(n + 1).\n"
        "As curvas são as seis distribuições ajustadas; a escolhida tem o traço mais grosso.\n"
        "A curva que passa mais perto dos pontos é a que melhor os representa."));
}

// F has to lie strictly between 0 and 1: 0 gives −infinity and 1 gives +infinity. For T = 100, F =
// 0.99, −ln F = 0.01005 and y = 4.60.
double GumbelPaperView::reducedVariate(double F)
{
    return -std::log(-std::log(F));
}

QColor GumbelPaperView::color(series::Distribution d)
{
    switch (d) {
    case series::Distribution::Gumbel: return {31, 119, 180};
    case series::Distribution::Exponential: return {214, 39, 40};
    case series::Distribution::LogNormal: return {44, 160, 44};
    case series::Distribution::Pearson3: return {148, 103, 189};
    case series::Distribution::LogPearson3: return {140, 86, 75};
    case series::Distribution::Gev: return {227, 119, 194};
    }
    // Reached only by a value outside the enumerators; a distribution added to the enumeration
    // needs its own case above.
    return Qt::black;
}

void GumbelPaperView::setAnalysis(const series::Analysis& analysis)
{
    m_analysis = analysis;
    const std::size_t n = analysis.maxima.size();
    // The axis starts at −2 unless the smallest maximum lies further left. With 30 maxima its F is
    // 1/31, y is −1.23 and the floor is −2, so nothing changes; a sample has to exceed about 1600
    // values to push the start to −3.
    m_yLow = -2;
    if (n > 0)
        m_yLow = std::min(m_yLow, std::floor(reducedVariate(series::plottingPosition(1, n))));
    m_yHigh = 10; // beyond T = 10000 years (y ≈ 9,21)
    // Both limits start at 0, so the flow axis takes in zero whatever the sample holds.
    double high = 0, low = 0;
    for (double v : analysis.maxima) {
        high = std::max(high, v);
        low = std::min(low, v);
    }
    // The axis reaches the chosen fit at 10000 years; the other curves are cut where they
    // leave it, so that one far off does not flatten the rest.
    const series::Fit* chosen = analysis.chosen ? analysis.fit(*analysis.chosen) : nullptr;
    // With no chosen fit that is usable, the axis reaches the largest finite 100-year flow (index
    // 5 of the return periods) among the fitted distributions instead.
    if (chosen && chosen->fitted && std::isfinite(chosen->quantiles.back()))
        high = std::max(high, chosen->quantiles.back());
    else
        for (const series::Fit& f : analysis.fits)
            if (f.fitted && std::isfinite(f.quantiles[5]))
                high = std::max(high, f.quantiles[5]);
    // A negative value moves the bottom down to a round figure: for low = −30, roundAxis(0, 30, 2)
    // gives a step of 20 and a top of 40, so the axis starts at −40.
    m_flowLow = low < 0 ? -roundAxis(0, -low, 2).second : 0;
    // The + 1 keeps the range above zero, since yOf divides by it. With no maxima and no fits the
    // axis runs from 0 to 1 in steps of 0.2.
    std::tie(m_step, m_flowTop) = roundAxis(m_flowLow, high > m_flowLow ? high : m_flowLow + 1, 6);
    update();
}

// Changes the emphasis and the drawing order only; the axes stay as setAnalysis left them. With
// none, all curves are thin.
void GumbelPaperView::setChosen(std::optional<series::Distribution> chosen)
{
    m_chosen = chosen;
    update();
}

QRectF GumbelPaperView::plotArea() const
{
    // The margins hold the text drawn outside the frame: flow labels and the sideways title at the
    // left, return periods above, the reduced variate and its title below.
    return QRectF(QPointF(74, 50), QPointF(width() - 14, height() - 46));
}

double GumbelPaperView::xOf(double y) const
{
    const QRectF a = plotArea();
    return a.left() + (y - m_yLow) / (m_yHigh - m_yLow) * a.width();
}

double GumbelPaperView::yOf(double flow) const
{
    const QRectF a = plotArea();
    // Pixel rows grow downwards, so larger flows are subtracted from the bottom edge.
    return a.bottom() - (flow - m_flowLow) / (m_flowTop - m_flowLow) * a.height();
}

void GumbelPaperView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF a = plotArea();
    const QColor text = palette().color(QPalette::Text);
    const QColor grid(0, 0, 0, 40);
    const QFontMetrics fm(font());

    // Flow marks.
    for (double v = m_flowLow; v <= m_flowTop + m_step / 2; v += m_step) {
        // The loop runs half a step past the top, so rounding errors gathered by adding m_step
        // cannot drop the last mark.
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(a.left(), yOf(v)), QPointF(a.right(), yOf(v)));
        p.setPen(text);
        p.drawText(QRectF(0, yOf(v) - fm.height(), a.left() - 6, 2 * fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   localNumber(v, 6));
    }
    p.save();
    // After the move and the quarter turn, the text's horizontal axis runs up the window; that is
    // why the rectangle is as wide as the plot is high. The restore below undoes the turn for the
    // rest of the drawing.
    p.translate(12, a.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-a.height() / 2, -fm.height() / 2 - 2, a.height(), fm.height() + 4), Qt::AlignCenter,
               QStringLiteral("Vazão máxima anual (m³/s)"));
    p.restore();

    // The reduced variate below, the return periods above.
    for (int y = int(std::ceil(m_yLow)); y <= int(std::floor(m_yHigh)); ++y) {
        const double x = xOf(y);
        p.setPen(text);
        p.drawLine(QPointF(x, a.bottom()), QPointF(x, a.bottom() + 4));
        p.drawText(QRectF(x - 20, a.bottom() + 5, 40, fm.height()), Qt::AlignCenter, localNumber(y));
    }
    p.drawText(QRectF(a.left(), a.bottom() + 6 + fm.height(), a.width(), fm.height() + 4), Qt::AlignCenter,
               QStringLiteral("Variável reduzida de Gumbel  y = −ln(−ln(1 − 1/T))"));
    for (int T : series::returnPeriods) {
        // 1.0 forces a floating-point division; with integers 1 / T would be 0 for these periods.
        // T = 2 gives F = 0.5 and y = 0.37.
        const double x = xOf(reducedVariate(1 - 1.0 / T));
        p.setPen(QPen(grid, 1, Qt::DashLine));
        p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
        p.setPen(text);
        p.drawLine(QPointF(x, a.top()), QPointF(x, a.top() - 4));
        p.drawText(QRectF(x - 30, a.top() - 5 - fm.height(), 60, fm.height()), Qt::AlignCenter, QString::number(T));
    }
    p.drawText(QRectF(a.left(), 2, a.width(), fm.height() + 2), Qt::AlignCenter, QStringLiteral("Tempo de retorno T (anos)"));

    // The curves, the chosen one last and heaviest.
    p.setClipRect(a);
    // Pointers into m_analysis, which must not change while they are in use.
    std::vector<const series::Fit*> order;
    for (const series::Fit& f : m_analysis.fits)
        if (f.fitted && (!m_chosen || f.kind != *m_chosen))
            order.push_back(&f);
    if (m_chosen)
        if (const series::Fit* f = m_analysis.fit(*m_chosen); f && f->fitted)
            order.push_back(f);
    for (const series::Fit* f : order) {
        QPainterPath path;
        bool open = false;
        constexpr int steps = 240;
        for (int k = 0; k <= steps; ++k) {
            // On the usual range of −2 to 10, 240 steps put the points 0.05 apart.
            const double y = m_yLow + (m_yHigh - m_yLow) * k / steps;
            // The inverse of reducedVariate: y = 0 gives F = 0.368, and y = 10 gives F = 0.99995.
            const double q = f->quantile(std::exp(-std::exp(-y)));
            if (!std::isfinite(q)) {
                // A flow that is not finite breaks the curve; the next finite one starts a new
                // stretch instead of being joined across the gap.
                open = false;
                continue;
            }
            // Far outside the axis a point would overflow the painter's coordinates.
            const QPointF point(xOf(y), std::clamp(yOf(q), a.top() - 2 * a.height(), a.bottom() + 2 * a.height()));
            if (open)
                path.lineTo(point);
            else
                path.moveTo(point);
            open = true;
        }
        const bool chosen = m_chosen && f->kind == *m_chosen;
        p.setPen(QPen(color(f->kind), chosen ? 3.0 : 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // The frame and the legend are drawn without the clip, which would trim the outer half of the
    // frame's line.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(text);
    p.drawRect(a);

    // The legend, in the upper left corner, where the curves start low, unless more of
    // the sample lies there than in the lower right; the sample is drawn over it.
    std::vector<double> sorted = m_analysis.maxima;
    // Ascending order makes the index the rank: of three maxima, the smallest gets F = 1/4 and the
    // largest 3/4.
    std::sort(sorted.begin(), sorted.end());
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        points.emplace_back(xOf(reducedVariate(series::plottingPosition(i + 1, sorted.size()))), yOf(sorted[i]));
    QFont bold = font();
    bold.setBold(true);
    const int line = fm.height() + 2;
    // One row for each distribution, fitted or not, and a last one for the sample.
    const int rows = int(m_analysis.fits.size()) + 1;
    // Names are measured in bold because any of them may be the chosen one; the box then keeps its
    // width when the choice changes.
    int wide = fm.horizontalAdvance(QStringLiteral("Máximos anuais (Weibull)"));
    for (const series::Fit& f : m_analysis.fits)
        wide = std::max(wide, QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(series::distributionName(f.kind))));
    const QSizeF size(wide + 44, rows * line + 8);
    const QRectF upperLeft(a.topLeft() + QPointF(8, 8), size);
    const QRectF lowerRight(a.bottomRight() - QPointF(8 + size.width(), 8 + size.height()), size);
    // The box is grown by 4 pixels so that a dot of radius 3.5 centred just outside it still
    // counts as covered.
    const auto inside = [&points](const QRectF& r) {
        return std::count_if(points.begin(), points.end(), [&r](const QPointF& q) { return r.adjusted(-4, -4, 4, 4).contains(q); });
    };
    const QRectF box = inside(upperLeft) <= inside(lowerRight) ? upperLeft : lowerRight;
    p.setPen(QPen(grid, 1));
    p.setBrush(QColor(255, 255, 255, 225));
    p.drawRect(box);
    int k = 0;
    for (const series::Fit& f : m_analysis.fits) {
        const double y = box.top() + 4 + k * line + line / 2.0;
        const bool chosen = m_chosen && f.kind == *m_chosen;
        // A distribution that could not be fitted has no curve, but keeps its row, dotted and with
        // a grey name.
        p.setPen(QPen(color(f.kind), chosen ? 3.0 : 1.4, f.fitted ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 30, y));
        p.setFont(chosen ? bold : font());
        p.setPen(f.fitted ? text : QColor(120, 120, 120));
        p.drawText(QRectF(box.left() + 36, y - line / 2.0, wide + 6, line), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(series::distributionName(f.kind)));
        ++k;
    }
    p.setFont(font());
    // k has passed all the distributions by now, so this is the centre of the last row.
    const double y = box.top() + 4 + k * line + line / 2.0;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(box.left() + 18, y), 3.5, 3.5);
    p.setPen(text);
    p.drawText(QRectF(box.left() + 36, y - line / 2.0, wide + 6, line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Máximos anuais (Weibull)"));

    // The sample at its plotting positions.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.setClipRect(a);
    for (const QPointF& q : points)
        p.drawEllipse(q, 3.5, 3.5);
}

} // namespace serieswindow
