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
    bool hasOwnText() const { return m_ownText.has_value(); }

    /// Distance from the chart area's left edge, in points; nothing while placed by the chart.
    std::optional<double> Left() const { return m_left; }
    void setLeft(double points) { m_left = points; }
    /// Distance from the chart area's top edge, in points; nothing while placed by the chart.
    std::optional<double> Top() const { return m_top; }
    void setTop(double points) { m_top = points; }

    std::shared_ptr<chart::Border> Border() { return m_border; }
    std::shared_ptr<const chart::Border> border() const { return m_border; }
    std::shared_ptr<chart::Interior> Interior() { return m_interior; }
    std::shared_ptr<const chart::Interior> interior() const { return m_interior; }
    bool Shadow() const { return m_shadow; }
    void setShadow(bool shadow) { m_shadow = shadow; }
    bool AutoScaleFont() const { return m_autoScaleFont; }
    void setAutoScaleFont(bool autoScale) { m_autoScaleFont = autoScale; }

private:
    std::weak_ptr<Trendline> m_trendline;
    std::optional<QString> m_ownText;
    std::optional<double> m_left;
    std::optional<double> m_top;
    std::shared_ptr<chart::Border> m_border;
    std::shared_ptr<chart::Interior> m_interior;
    bool m_shadow = false;
    bool m_autoScaleFont = true;
};

/// A power trendline of a series, fitted over the series' plotted points.
class Trendline : public std::enable_shared_from_this<Trendline> {
public:
    /// Throws ExportError when the series' points do not admit a power fit.
    static std::shared_ptr<Trendline> create(const std::shared_ptr<Series>& series, const TrendlineArgs& args);

    std::int16_t Type() const { return m_args.Type; }
    double Forward() const { return m_args.Forward; }
    double Backward() const { return m_args.Backward; }
    bool DisplayEquation() const { return m_args.DisplayEquation; }
    bool DisplayRSquared() const { return m_args.DisplayRSquared; }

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

    std::weak_ptr<Series> m_series;
    TrendlineArgs m_args;
    std::shared_ptr<chart::DataLabel> m_label;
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
    std::shared_ptr<Series> m_series;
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

    std::shared_ptr<chart::Border> Border() { return m_border; }
    std::shared_ptr<const chart::Border> border() const { return m_border; }

    std::shared_ptr<chart::Trendlines> Trendlines();
    /// Throws ExportError for an index out of range.
    std::shared_ptr<Trendline> Trendlines(std::int16_t Index) const;
    const std::vector<std::shared_ptr<Trendline>>& trendlines() const { return m_trendlines; }

    std::shared_ptr<Chart> parent() const { return m_chart.lock(); }

private:
    friend class chart::Trendlines;

    QString reference(const Area& area) const;

    std::weak_ptr<Chart> m_chart;
    std::shared_ptr<Worksheet> m_sheet;
    std::optional<Area> m_xArea;
    Area m_yArea;
    std::shared_ptr<chart::Border> m_border;
    std::vector<std::shared_ptr<Trendline>> m_trendlines;
};

/// A sheet name as a formula writes it: quoted when it holds anything but letters, digits,
/// "_" and ".".
QString quotedSheetName(const QString& name);

} // namespace chart
