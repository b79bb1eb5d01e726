// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/automation/address.h"
#include "chart/automation/format.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace chart {

class Series;
class Trendline;
class Worksheet;

/// A title: the chart's own, or an axis's.
class Title : public TextHolder {
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }

private:
    QString m_text;
};

/// A primary axis of the chart: the category (X) axis or the value (Y) axis.
class Axis {
public:
    explicit Axis(std::int16_t type);

    std::int16_t Type() const { return m_type; }
    bool HasTitle() const { return m_hasTitle; }
    void setHasTitle(bool hasTitle) { m_hasTitle = hasTitle; }
    /// Throws ExportError while the axis has no title.
    std::shared_ptr<chart::Title> AxisTitle();
    /// The title's text; empty while the axis has none.
    QString titleText() const { return m_hasTitle ? m_title->text() : QString(); }

private:
    std::int16_t m_type;
    bool m_hasTitle = false;
    std::shared_ptr<chart::Title> m_title;
};

/// The area inside the axes: its frame and its fill.
class PlotArea {
public:
    PlotArea();

    std::shared_ptr<chart::Border> Border() { return m_border; }
    std::shared_ptr<const chart::Border> border() const { return m_border; }
    std::shared_ptr<chart::Interior> Interior() { return m_interior; }
    std::shared_ptr<const chart::Interior> interior() const { return m_interior; }

private:
    std::shared_ptr<chart::Border> m_border;
    std::shared_ptr<chart::Interior> m_interior;
};

/// A chart made from cells of a worksheet. Its series follow from those cells, the chart
/// type and the plotting direction, and are made again whenever the type or the
/// direction changes.
class Chart : public std::enable_shared_from_this<Chart> {
public:
    /// A clustered-column chart over `source` (null: no data), plotted by columns when the
    /// cells have at least as many rows as columns, else by rows; no series when no cell of
    /// the areas holds a value.
    static std::shared_ptr<Chart> create(std::shared_ptr<Worksheet> source, std::vector<Area> areas);

    std::int16_t Type() const { return m_type; }
    /// xlXYScatter, xlColumnClustered or xlLine; throws ExportError for another type.
    void setType(std::int16_t type);
    std::int16_t PlotBy() const { return m_plotBy; }
    /// xlColumns or xlRows; throws ExportError otherwise.
    void setPlotBy(std::int16_t plotBy);

    bool HasTitle() const { return m_hasTitle; }
    void setHasTitle(bool hasTitle) { m_hasTitle = hasTitle; }
    /// Throws ExportError while the chart has no title.
    std::shared_ptr<chart::Title> ChartTitle();
    /// The title's text; empty while the chart has none.
    QString titleText() const { return m_hasTitle ? m_title->text() : QString(); }

    /// Axis xlCategory or xlValue of group xlPrimary; throws ExportError for any other.
    std::shared_ptr<Axis> Axes(std::int16_t Type, std::int16_t AxisGroup);
    std::shared_ptr<const Axis> axis(std::int16_t type) const;

    bool HasLegend() const { return m_hasLegend; }
    void setHasLegend(bool hasLegend) { m_hasLegend = hasLegend; }

    std::shared_ptr<chart::PlotArea> PlotArea() { return m_plotArea; }
    std::shared_ptr<const chart::PlotArea> plotArea() const { return m_plotArea; }

    /// Series from 1; throws ExportError for an index out of range (a chart made from
    /// empty cells has no series at all).
    std::shared_ptr<Series> SeriesCollection(std::int16_t Index) const;
    const std::vector<std::shared_ptr<Series>>& series() const { return m_series; }

    /// The trendline last selected, or null.
    std::shared_ptr<Trendline> selectedTrendline() const { return m_selected.lock(); }
    void select(const std::shared_ptr<Trendline>& trendline) { m_selected = trendline; }

private:
    Chart(std::shared_ptr<Worksheet> source, std::vector<Area> areas);
    void makeSeries();

    std::shared_ptr<Worksheet> m_source;
    std::vector<Area> m_areas;
    std::int16_t m_type;
    std::int16_t m_plotBy;
    bool m_hasTitle = false;
    std::shared_ptr<chart::Title> m_title;
    std::shared_ptr<Axis> m_category;
    std::shared_ptr<Axis> m_value;
    bool m_hasLegend = true;
    std::shared_ptr<chart::PlotArea> m_plotArea;
    std::vector<std::shared_ptr<Series>> m_series;
    std::weak_ptr<Trendline> m_selected;
};

} // namespace chart
