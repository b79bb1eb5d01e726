// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/window/hydrographview.h"

#include "series/window/localtext.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace serieswindow {

namespace {

// Draws the daily flows of a station and answers tooltips over them. setSeries spreads the list of
// days into m_flows, one slot per calendar day from m_first on, so that a slot's index plus
// m_first is its day; painting and tooltips both rest on that. It also takes from the analysis the
// shaded spans, the yearly maxima and the years the tooltip names. roundAxis, which picks round
// steps for an axis, serves the Gumbel view as well.
const QString explanation = QStringLiteral(
    "Hidrograma: a vazão média de cada dia do arquivo, em m³/s.\n"
    "A linha se interrompe nos dias sem vazão, marcados em vermelho sob o eixo.\n"
    "As faixas cinzentas são os anos hidrológicos deixados fora dos máximos por terem falhas demais.\n"
    "Os pontos marcam o máximo de cada ano usado.");

} // namespace

// Returns the step and the top of the axis. From 0 to 730 with 5 marks, the raw step is 146 and
// the power 100; 1 × 100 is too small, 2 × 100 is enough, and the top is 4 × 200 = 800.
std::pair<double, double> roundAxis(double low, double high, int marks)
{
    const double span = high - low;
    // Written as a negation so that NaN is caught too, since any comparison with it is false. An
    // empty or reversed range becomes one unit long.
    if (!(span > 0) || !std::isfinite(span))
        return {1, low + 1};
    const double raw = span / std::max(marks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    // The 10 is needed when the raw step exceeds 5 times the power: 700 goes on to 1000.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw)
            break;
    }
    return {step, low + std::ceil(span / step) * step};
}

HydrographView::HydrographView(QWidget* parent)
    : QWidget(parent)
{
    setToolTip(explanation);
    setAccessibleName(QStringLiteral("Hidrograma"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HydrographView::setSeries(const series::StationSeries& s, const series::Analysis& analysis)
{
    m_flows.clear();
    m_shaded.clear();
    m_maxima.clear();
    m_years = analysis.years;
    if (!s.days.empty()) {
        m_first = s.days.front().day;
        // Takes the days as sorted, first to last. Both ends count, hence the + 1: days 100 to 102
        // make three slots. Days absent from the list stay empty.
        m_flows.assign(std::size_t(s.days.back().day - m_first + 1), std::nullopt);
        for (const series::DailyFlow& d : s.days)
            if (d.flow && std::isfinite(*d.flow))
                m_flows[std::size_t(d.day - m_first)] = d.flow;
    }
    // One past the last day, matching the half-open spans of the years.
    const series::Day last = m_first + series::Day(m_flows.size());
    // A hydrological year may begin before the series or end after it, so the shaded span is cut
    // to the days drawn. An accepted year without a value gives neither shade nor dot.
    for (const series::HydroYear& y : analysis.years) {
        if (!y.accepted)
            m_shaded.emplace_back(std::max(y.begin, m_first), std::min(y.end, last));
        else if (y.value)
            m_maxima.emplace_back(y.valueDay, *y.value);
    }
    double high = 0;
    for (const std::optional<double>& f : m_flows)
        if (f)
            high = std::max(high, *f);
    // A series with no flow above zero still gets an axis up to 1, because yOf divides by m_top.
    std::tie(m_step, m_top) = roundAxis(0, high > 0 ? high : 1, 5);
    update();
}

QRectF HydrographView::plotArea() const
{
    // The 40 pixels below hold the year ticks, the red strip and the year labels.
    return QRectF(QPointF(72, 12), QPointF(width() - 16, height() - 40));
}

// Takes a fraction of a day: a whole number is the start of that day, and + 0.5 its middle. The
// start of the first day falls on the left edge and the end of the last on the right. The lower
// bound of one day avoids dividing by zero for an empty series.
double HydrographView::xOf(double day) const
{
    const QRectF a = plotArea();
    const double days = std::max<double>(double(m_flows.size()), 1);
    return a.left() + (day - double(m_first)) / days * a.width();
}

double HydrographView::yOf(double flow) const
{
    const QRectF a = plotArea();
    return a.bottom() - flow / m_top * a.height();
}

void HydrographView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF a = plotArea();
    const QColor text = palette().color(QPalette::Text);
    p.setPen(text);
    // Leaves before the calendar code below, which takes the last day as last − 1 and needs at
    // least one.
    if (m_flows.empty()) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Nenhum dia na série."));
        return;
    }
    // The years left out, under everything else.
    for (const auto& [begin, end] : m_shaded)
        p.fillRect(QRectF(QPointF(xOf(double(begin)), a.top()), QPointF(xOf(double(end)), a.bottom())), QColor(0, 0, 0, 38));

    // Flow marks and their grid lines.
    const QFontMetrics fm(font());
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    // Half a step of slack keeps the top line despite rounding in the repeated sums.
    for (double v = 0; v <= m_top + m_step / 2; v += m_step)
        p.drawLine(QPointF(a.left(), yOf(v)), QPointF(a.right(), yOf(v)));
    p.setPen(text);
    for (double v = 0; v <= m_top + m_step / 2; v += m_step) {
        const QString label = localNumber(v, 6);
        p.drawText(QRectF(0, yOf(v) - fm.height(), a.left() - 6, 2 * fm.height()), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    p.save();
    p.translate(12, a.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-a.height() / 2, -fm.height() / 2 - 2, a.height(), fm.height() + 4), Qt::AlignCenter,
               QStringLiteral("Vazão (m³/s)"));
    p.restore();

    // Calendar years along the time axis, as many labels as fit.
    const series::Day last = m_first + series::Day(m_flows.size());
    const int firstYear = series::civilDate(m_first).year;
    const int lastYear = series::civilDate(last - 1).year;
    const double yearWidth = a.width() / std::max(1.0, double(m_flows.size()) / 365.25);
    // If a label needs 40 pixels and a year takes 15, every is 3 and the years divisible by 3 are
    // labelled; the others keep only their line and tick.
    const int every = std::max(1, int(std::ceil((fm.horizontalAdvance(QStringLiteral("0000")) + 12) / yearWidth)));
    // One year further, because a series ending on 31 December has the next 1 January exactly on
    // the right edge.
    for (int y = firstYear; y <= lastYear + 1; ++y) {
        const series::Day d = series::dayNumber(y, 1, 1);
        if (d < m_first || d > last)
            continue;
        const double x = xOf(double(d));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
        p.setPen(text);
        p.drawLine(QPointF(x, a.bottom()), QPointF(x, a.bottom() + 4));
        if (y % every == 0)
            p.drawText(QRectF(x - 30, a.bottom() + 16, 60, fm.height()), Qt::AlignCenter, QString::number(y));
    }

    // The days without value, as a red strip under the axis.
    p.setPen(Qt::NoPen);
    // Moves by whole runs of empty days, so that a long gap is one rectangle and not one per day.
    for (std::size_t i = 0; i < m_flows.size();) {
        if (m_flows[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < m_flows.size() && !m_flows[j])
            ++j;
        const double x0 = xOf(double(m_first) + double(i)), x1 = xOf(double(m_first) + double(j));
        // At least 1.5 pixels wide: in 40 years drawn over 1000 pixels, a single day would take
        // 0.07 pixels and vanish.
        p.fillRect(QRectF(QPointF(x0, a.bottom() + 6), QPointF(std::max(x1, x0 + 1.5), a.bottom() + 13)), QColor(200, 30, 30));
        i = j;
    }

    // The flows: one stretch of line between two gaps.
    p.setPen(QPen(QColor(20, 80, 170), 1.2));
    // One pixel more on each side keeps the line whole where it runs along the edge of the plot.
    p.setClipRect(a.adjusted(-1, -1, 1, 1));
    QPainterPath path;
    bool open = false;
    for (std::size_t i = 0; i < m_flows.size(); ++i) {
        if (!m_flows[i]) {
            open = false;
            continue;
        }
        // Each flow stands at the middle of its day, as the dots of the maxima below do, so that a
        // dot sits on the line.
        const QPointF point(xOf(double(m_first) + double(i) + 0.5), yOf(*m_flows[i]));
        if (open)
            path.lineTo(point);
        else
            path.moveTo(point);
        open = true;
    }
    p.drawPath(path);
    p.setPen(QPen(QColor(200, 90, 0), 1));
    p.setBrush(QColor(240, 140, 20));
    for (const auto& [day, flow] : m_maxima)
        p.drawEllipse(QPointF(xOf(double(day) + 0.5), yOf(flow)), 3, 3);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(text);
    p.drawRect(a);
}

bool HydrographView::event(QEvent* e)
{
    // Over the plot, the text for the day under the pointer replaces the fixed tooltip; elsewhere,
    // or with no days, the base class shows the fixed one.
    if (e->type() == QEvent::ToolTip && !m_flows.empty()) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QRectF a = plotArea();
        if (a.contains(help->pos())) {
            const double at = double(m_first) + (help->pos().x() - a.left()) / a.width() * double(m_flows.size());
            // The inverse of xOf, held within the slots: a pointer on the right edge would
            // otherwise give an index one past the last.
            const std::size_t i = std::min(m_flows.size() - 1, std::size_t(std::max(0.0, at - double(m_first))));
            const series::Day day = m_first + series::Day(i);
            QString line = dateText(day) + QStringLiteral(": ")
                + (m_flows[i] ? localNumber(*m_flows[i], 5) + QStringLiteral(" m³/s") : QStringLiteral("sem vazão"));
            for (const series::HydroYear& y : m_years) {
                // The end is exclusive, so the day on which one year ends and the next begins
                // belongs to the later one.
                if (day >= y.begin && day < y.end) {
                    line += QStringLiteral("\nAno hidrológico %1: %2")
                                .arg(QString::fromStdString(series::yearLabel(y)),
                                     y.accepted ? QStringLiteral("usado nos máximos")
                                                : QStringLiteral("fora dos máximos, %1 dias sem vazão").arg(y.missing));
                }
            }
            QToolTip::showText(help->globalPos(), line + QStringLiteral("\n\n") + explanation, this);
            return true;
        }
    }
    return QWidget::event(e);
}

} // namespace serieswindow
