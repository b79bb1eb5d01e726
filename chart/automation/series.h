// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/automation/address.h"
#include "chart/automation/constants.h"
#include "chart/automation/format.h"
#include "chart/powerfit.h"

#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace chart {

class Chart;
class Series;
class Trendline;
class Worksheet;

/// Arguments of Trendlines.Add, by name.
struct TrendlineArgs {
    std::int16_t Type = xlLinear;
    double Forward = 0;
    double Backward = 0;
    bool DisplayEquation = false;
    bool DisplayRSquared = false;
};

/// The label of a trendline: its text (the fitted equation and R² until a text is
/// written into it), position and format.
class DataLabel : public TextHolder {
public:
    explicit DataLabel(std::weak_ptr<Trendline> trendline);

    /// The text written into the label, or else the one made from the fit (below).
    QString text() const override;
    void setText(const QString& text) override;
    /// The text the trendline gives the label from its fit: the equation line, a line
    /// feed, the "R² = …" line, as the trendline's display flags ask.
    QString fittedText() const;
    bool hasOwnText() const { return ownText_.has_value(); }

    /// Distance from the chart area's left edge, in points; nothing while placed by the chart.
    std::optional<double> Left() const { return left_; }
    void setLeft(double points) { left_ = points; }
    /// Distance from the chart area's top edge, in points; nothing while placed by the chart.
    std::optional<double> Top() const { return top_; }
    void setTop(double points) { top_ = points; }

    std::shared_ptr<chart::Border> Border() { return border_; }
    std::shared_ptr<const chart::Border> border() const { return border_; }
    std::shared_ptr<chart::Interior> Interior() { return interior_; }
    std::shared_ptr<const chart::Interior> interior() const { return interior_; }
    bool Shadow() const { return shadow_; }
    void setShadow(bool shadow) { shadow_ = shadow; }
    bool AutoScaleFont() const { return autoScaleFont_; }
    void setAutoScaleFont(bool autoScale) { autoScaleFont_ = autoScale; }

private:
    std::weak_ptr<Trendline> trendline_;
    std::optional<QString> ownText_;
    std::optional<double> left_;
    std::optional<double> top_;
    std::shared_ptr<chart::Border> border_;
    std::shared_ptr<chart::Interior> interior_;
    bool shadow_ = false;
    bool autoScaleFont_ = true;
};

/// A power trendline of a series, fitted over the series' plotted points.
class Trendline : public std::enable_shared_from_this<Trendline> {
public:
    /// Throws ExportError when the series' points do not admit a power fit.
    static std::shared_ptr<Trendline> create(const std::shared_ptr<Series>& series, const TrendlineArgs& args);

    std::int16_t Type() const { return args_.Type; }
    double Forward() const { return args_.Forward; }
    double Backward() const { return args_.Backward; }
    bool DisplayEquation() const { return args_.DisplayEquation; }
    bool DisplayRSquared() const { return args_.DisplayRSquared; }

    /// a, b and R² over the points the series plots now. Throws ExportError as `fitPower`.
    PowerFit fit() const;

    /// The label; throws ExportError when neither the equation nor R² is displayed.
    std::shared_ptr<chart::DataLabel> DataLabel();
    /// The label, or null when the trendline shows none.
    std::shared_ptr<const chart::DataLabel> dataLabel() const;

    /// Makes the trendline the chart's selection.
    void Select();
    bool isSelected() const;

private:
    Trendline(std::weak_ptr<Series> series, const TrendlineArgs& args);

    std::weak_ptr<Series> series_;
    TrendlineArgs args_;
    std::shared_ptr<chart::DataLabel> label_;
};

/// The collection of a series' trendlines.
class Trendlines {
public:
    explicit Trendlines(std::shared_ptr<Series> series);

    /// Adds a trendline and returns it. Only the power type (4) is known; throws
    /// ExportError for another type or for points a power fit refuses.
    std::shared_ptr<Trendline> Add(const TrendlineArgs& args);
    int Count() const;
    /// Throws ExportError for an index out of range.
    std::shared_ptr<Trendline> Item(std::int16_t Index) const;

private:
    std::shared_ptr<Series> series_;
};

/// A series of a chart: its X and Y cells on a worksheet and its line.
class Series : public std::enable_shared_from_this<Series> {
public:
    /// `xArea` empty: the X values are 1, 2, 3…
    Series(std::weak_ptr<Chart> chart, std::shared_ptr<Worksheet> sheet, std::optional<Area> xArea, Area yArea);

    /// The values of the X cells, nulls included (1, 2, 3… without X cells).
    QVariantList XValues() const;
    /// The values of the Y cells, nulls included.
    QVariantList Values() const;
    /// The points as plotted: pairs of cells where both X and Y are numbers.
    std::vector<Point> points() const;
    /// "Dados!$A$2:$A$101"; empty without X cells. Follows renames of the sheet.
    QString xValuesReference() const;
    /// "Dados!$C$2:$C$101".
    QString valuesReference() const;

    std::shared_ptr<chart::Border> Border() { return border_; }
    std::shared_ptr<const chart::Border> border() const { return border_; }

    std::shared_ptr<chart::Trendlines> Trendlines();
    /// Throws ExportError for an index out of range.
    std::shared_ptr<Trendline> Trendlines(std::int16_t Index) const;
    const std::vector<std::shared_ptr<Trendline>>& trendlines() const { return trendlines_; }

    std::shared_ptr<Chart> parent() const { return chart_.lock(); }

private:
    friend class chart::Trendlines;

    QString reference(const Area& area) const;

    std::weak_ptr<Chart> chart_;
    std::shared_ptr<Worksheet> sheet_;
    std::optional<Area> xArea_;
    Area yArea_;
    std::shared_ptr<chart::Border> border_;
    std::vector<std::shared_ptr<Trendline>> trendlines_;
};

/// A sheet name as a formula writes it: quoted when it holds anything but letters, digits,
/// "_" and ".".
QString quotedSheetName(const QString& name);

} // namespace chart
