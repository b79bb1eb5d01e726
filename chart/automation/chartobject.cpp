// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/chartobject.h"

#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

// Builds a chart from worksheet cells and gives access to its titles, axes, plot area and series.
// The cells, the chart type and the plotting direction together determine the series, which
// makeSeries builds from nothing each time. Changing the type or the direction therefore replaces
// the Series objects, and the formatting and trendlines put on the old ones do not carry over. Set
// both before working on a series. Titles, axes and plot area are made once and survive such a
// change.
Axis::Axis(std::int16_t type) : m_type(type), m_title(std::make_shared<chart::Title>()) {}

// The title object exists from construction on. HasTitle only controls access, so a text set
// earlier is back when the flag is turned on again.
std::shared_ptr<chart::Title> Axis::AxisTitle()
{
    if (!m_hasTitle)
        throw ExportError(u"O eixo %1 não tem título (HasTitle é falso)."_s.arg(m_type == xlCategory ? u"X"_s : u"Y"_s));
    return m_title;
}

// The look of a new chart's plot area: a grey fill in a thin frame of the automatic colour.
PlotArea::PlotArea()
    : m_border(std::make_shared<chart::Border>(xlAutomatic, xlThin, xlContinuous)),
      m_interior(std::make_shared<chart::Interior>(15))
{
}

std::shared_ptr<Chart> Chart::create(std::shared_ptr<Worksheet> source, std::vector<Area> areas)
{
    std::shared_ptr<Chart> chart(new Chart(std::move(source), std::move(areas)));
    // Has to wait until a shared_ptr owns the chart: inside the constructor weak_from_this() is
    // empty, and the series would have no link to their chart.
    chart->makeSeries();
    return chart;
}

Chart::Chart(std::shared_ptr<Worksheet> source, std::vector<Area> areas)
    : m_source(std::move(source)), m_areas(std::move(areas)), m_type(xlColumnClustered),
      m_title(std::make_shared<chart::Title>()), m_category(std::make_shared<Axis>(xlCategory)),
      m_value(std::make_shared<Axis>(xlValue)), m_plotArea(std::make_shared<chart::PlotArea>())
{
    int rows = 0;
    int columns = 0;
    // Areas are taken as standing side by side, so the tallest gives the rows while the columns
    // add up. "A2:A101;C2:C101" counts as 100 rows by 2 columns and is plotted by columns; a tie
    // goes to columns too.
    for (const Area& a : m_areas) {
        rows = std::max(rows, a.rows());
        columns += a.columns();
    }
    m_plotBy = rows >= columns ? xlColumns : xlRows;
}

void Chart::setType(std::int16_t type)
{
    if (type != xlXYScatter && type != xlColumnClustered && type != xlLine)
        throw ExportError(u"Tipo de gráfico %1 não suportado."_s.arg(type));
    m_type = type;
    makeSeries();
}

void Chart::setPlotBy(std::int16_t plotBy)
{
    if (plotBy != xlColumns && plotBy != xlRows)
        throw ExportError(u"PlotBy aceita 1 (linhas) ou 2 (colunas), não %1."_s.arg(plotBy));
    m_plotBy = plotBy;
    makeSeries();
}

std::shared_ptr<chart::Title> Chart::ChartTitle()
{
    if (!m_hasTitle)
        throw ExportError(u"O gráfico não tem título (HasTitle é falso)."_s);
    return m_title;
}

std::shared_ptr<Axis> Chart::Axes(std::int16_t Type, std::int16_t AxisGroup)
{
    if (AxisGroup != xlPrimary || (Type != xlCategory && Type != xlValue))
        throw ExportError(u"O gráfico não tem o eixo Axes(%1, %2)."_s.arg(Type).arg(AxisGroup));
    return Type == xlCategory ? m_category : m_value;
}

std::shared_ptr<const Axis> Chart::axis(std::int16_t type) const
{
    // Unlike Axes(), this does not check the type: whatever is not xlCategory yields the value
    // axis.
    return type == xlCategory ? m_category : m_value;
}

std::shared_ptr<Series> Chart::SeriesCollection(std::int16_t Index) const
{
    if (Index < 1 || Index > std::int16_t(m_series.size())) {
        if (m_series.empty())
            throw ExportError(u"O gráfico não tem a série %1: não tem série alguma, pois as células selecionadas estão vazias."_s.arg(Index));
        throw ExportError(u"O gráfico não tem a série %1: tem %2."_s.arg(Index).arg(m_series.size()));
    }
    return m_series[Index - 1];
}

// As the spreadsheet does: each column (or row) of the source cells is one run of values;
// an XY chart takes the first run as the X values of every series.
void Chart::makeSeries()
{
    m_series.clear();
    // A caller may still hold the old trendline, and without the reset it would stay selected
    // although its series has left the chart.
    m_selected.reset();
    if (!m_source || !m_source->holdsValueIn(m_areas))
        return;
    std::vector<Area> runs;
    // The order of the areas is the order of the runs, so in an XY chart the area named first
    // supplies the X values.
    for (const Area& a : m_areas) {
        if (m_plotBy == xlColumns) {
            for (int c = a.firstColumn; c <= a.lastColumn; ++c)
                runs.push_back({a.firstRow, c, a.lastRow, c});
        } else {
            for (int r = a.firstRow; r <= a.lastRow; ++r)
                runs.push_back({r, a.firstColumn, r, a.lastColumn});
        }
    }
    // With "A2:A101;C2:C101" by columns, a scatter gets one series, X from A and Y from C, while a
    // line chart gets two. A scatter with a single run keeps it as Y values and has no X area.
    const bool xy = m_type == xlXYScatter && runs.size() >= 2;
    for (std::size_t i = xy ? 1 : 0; i < runs.size(); ++i) {
        auto series = std::make_shared<Series>(weak_from_this(), m_source,
                                               xy ? std::optional<Area>(runs.front()) : std::nullopt, runs[i]);
        if (m_type == xlXYScatter)
            series->Border()->setLineStyle(xlNone); // a scatter of markers only
        m_series.push_back(series);
    }
}

} // namespace chart
