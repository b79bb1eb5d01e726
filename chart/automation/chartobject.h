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
    QString text() const override { return text_; }
    void setText(const QString& text) override { text_ = text; }

private:
    QString text_;
};

/// A primary axis of the chart: the category (X) axis or the value (Y) axis.
class Axis {
public:
    explicit Axis(std::int16_t type);

    std::int16_t Type() const { return type_; }
    bool HasTitle() const { return hasTitle_; }
    void setHasTitle(bool hasTitle) { hasTitle_ = hasTitle; }
    /// Throws ExportError while the axis has no title.
    std::shared_ptr<chart::Title> AxisTitle();
    /// The title's text; empty while the axis has none.
    QString titleText() const { return hasTitle_ ? title_->text() : QString(); }

private:
    std::int16_t type_;
    bool hasTitle_ = false;
    std::shared_ptr<chart::Title> title_;
};

/// The area inside the axes: its frame and its fill.
class PlotArea {
public:
    PlotArea();

    std::shared_ptr<chart::Border> Border() { return border_; }
    std::shared_ptr<const chart::Border> border() const { return border_; }
    std::shared_ptr<chart::Interior> Interior() { return interior_; }
    std::shared_ptr<const chart::Interior> interior() const { return interior_; }

private:
    std::shared_ptr<chart::Border> border_;
    std::shared_ptr<chart::Interior> interior_;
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

    std::int16_t Type() const { return type_; }
    /// xlXYScatter, xlColumnClustered or xlLine; throws ExportError for another type.
    void setType(std::int16_t type);
    std::int16_t PlotBy() const { return plotBy_; }
    /// xlColumns or xlRows; throws ExportError otherwise.
    void setPlotBy(std::int16_t plotBy);

    bool HasTitle() const { return hasTitle_; }
    void setHasTitle(bool hasTitle) { hasTitle_ = hasTitle; }
    /// Throws ExportError while the chart has no title.
    std::shared_ptr<chart::Title> ChartTitle();
    /// The title's text; empty while the chart has none.
    QString titleText() const { return hasTitle_ ? title_->text() : QString(); }

    /// Axis xlCategory or xlValue of group xlPrimary; throws ExportError for any other.
    std::shared_ptr<Axis> Axes(std::int16_t Type, std::int16_t AxisGroup);
    std::shared_ptr<const Axis> axis(std::int16_t type) const;

    bool HasLegend() const { return hasLegend_; }
    void setHasLegend(bool hasLegend) { hasLegend_ = hasLegend; }

    std::shared_ptr<chart::PlotArea> PlotArea() { return plotArea_; }
    std::shared_ptr<const chart::PlotArea> plotArea() const { return plotArea_; }

    /// Series from 1; throws ExportError for an index out of range (a chart made from
    /// empty cells has no series at all).
    std::shared_ptr<Series> SeriesCollection(std::int16_t Index) const;
    const std::vector<std::shared_ptr<Series>>& series() const { return series_; }

    /// The trendline last selected, or null.
    std::shared_ptr<Trendline> selectedTrendline() const { return selected_.lock(); }
    void select(const std::shared_ptr<Trendline>& trendline) { selected_ = trendline; }

private:
    Chart(std::shared_ptr<Worksheet> source, std::vector<Area> areas);
    void makeSeries();

    std::shared_ptr<Worksheet> source_;
    std::vector<Area> areas_;
    std::int16_t type_;
    std::int16_t plotBy_;
    bool hasTitle_ = false;
    std::shared_ptr<chart::Title> title_;
    std::shared_ptr<Axis> category_;
    std::shared_ptr<Axis> value_;
    bool hasLegend_ = true;
    std::shared_ptr<chart::PlotArea> plotArea_;
    std::vector<std::shared_ptr<Series>> series_;
    std::weak_ptr<Trendline> selected_;
};

} // namespace chart
