// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/chartobject.h"

#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

Axis::Axis(std::int16_t type) : type_(type), title_(std::make_shared<chart::Title>()) {}

std::shared_ptr<chart::Title> Axis::AxisTitle()
{
    if (!hasTitle_)
        throw ExportError(u"O eixo %1 não tem título (HasTitle é falso)."_s.arg(type_ == xlCategory ? u"X"_s : u"Y"_s));
    return title_;
}

// The look of a new chart's plot area: a grey fill in a thin frame of the automatic colour.
PlotArea::PlotArea()
    : border_(std::make_shared<chart::Border>(xlAutomatic, xlThin, xlContinuous)),
      interior_(std::make_shared<chart::Interior>(15))
{
}

std::shared_ptr<Chart> Chart::create(std::shared_ptr<Worksheet> source, std::vector<Area> areas)
{
    std::shared_ptr<Chart> chart(new Chart(std::move(source), std::move(areas)));
    chart->makeSeries();
    return chart;
}

Chart::Chart(std::shared_ptr<Worksheet> source, std::vector<Area> areas)
    : source_(std::move(source)), areas_(std::move(areas)), type_(xlColumnClustered),
      title_(std::make_shared<chart::Title>()), category_(std::make_shared<Axis>(xlCategory)),
      value_(std::make_shared<Axis>(xlValue)), plotArea_(std::make_shared<chart::PlotArea>())
{
    int rows = 0;
    int columns = 0;
    for (const Area& a : areas_) {
        rows = std::max(rows, a.rows());
        columns += a.columns();
    }
    plotBy_ = rows >= columns ? xlColumns : xlRows;
}

void Chart::setType(std::int16_t type)
{
    if (type != xlXYScatter && type != xlColumnClustered && type != xlLine)
        throw ExportError(u"Tipo de gráfico %1 não suportado."_s.arg(type));
    type_ = type;
    makeSeries();
}

void Chart::setPlotBy(std::int16_t plotBy)
{
    if (plotBy != xlColumns && plotBy != xlRows)
        throw ExportError(u"PlotBy aceita 1 (linhas) ou 2 (colunas), não %1."_s.arg(plotBy));
    plotBy_ = plotBy;
    makeSeries();
}

std::shared_ptr<chart::Title> Chart::ChartTitle()
{
    if (!hasTitle_)
        throw ExportError(u"O gráfico não tem título (HasTitle é falso)."_s);
    return title_;
}

std::shared_ptr<Axis> Chart::Axes(std::int16_t Type, std::int16_t AxisGroup)
{
    if (AxisGroup != xlPrimary || (Type != xlCategory && Type != xlValue))
        throw ExportError(u"O gráfico não tem o eixo Axes(%1, %2)."_s.arg(Type).arg(AxisGroup));
    return Type == xlCategory ? category_ : value_;
}

std::shared_ptr<const Axis> Chart::axis(std::int16_t type) const
{
    return type == xlCategory ? category_ : value_;
}

std::shared_ptr<Series> Chart::SeriesCollection(std::int16_t Index) const
{
    if (Index < 1 || Index > std::int16_t(series_.size())) {
        if (series_.empty())
            throw ExportError(u"O gráfico não tem a série %1: não tem série alguma, pois as células selecionadas estão vazias."_s.arg(Index));
        throw ExportError(u"O gráfico não tem a série %1: tem %2."_s.arg(Index).arg(series_.size()));
    }
    return series_[Index - 1];
}

// As the spreadsheet does: each column (or row) of the source cells is one run of values;
// an XY chart takes the first run as the X values of every series.
void Chart::makeSeries()
{
    series_.clear();
    selected_.reset();
    if (!source_ || !source_->holdsValueIn(areas_))
        return;
    std::vector<Area> runs;
    for (const Area& a : areas_) {
        if (plotBy_ == xlColumns) {
            for (int c = a.firstColumn; c <= a.lastColumn; ++c)
                runs.push_back({a.firstRow, c, a.lastRow, c});
        } else {
            for (int r = a.firstRow; r <= a.lastRow; ++r)
                runs.push_back({r, a.firstColumn, r, a.lastColumn});
        }
    }
    const bool xy = type_ == xlXYScatter && runs.size() >= 2;
    for (std::size_t i = xy ? 1 : 0; i < runs.size(); ++i) {
        auto series = std::make_shared<Series>(weak_from_this(), source_,
                                               xy ? std::optional<Area>(runs.front()) : std::nullopt, runs[i]);
        if (type_ == xlXYScatter)
            series->Border()->setLineStyle(xlNone); // a scatter of markers only
        series_.push_back(series);
    }
}

} // namespace chart
