// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/series.h"

#include "chart/automation/chartobject.h"
#include "chart/exporterror.h"
#include "chart/automation/workbook.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

DataLabel::DataLabel(std::weak_ptr<Trendline> trendline)
    : trendline_(std::move(trendline)),
      border_(std::make_shared<chart::Border>(xlAutomatic, xlHairline, xlNone)),
      interior_(std::make_shared<chart::Interior>(xlNone))
{
}

QString DataLabel::text() const
{
    return ownText_ ? *ownText_ : fittedText();
}

void DataLabel::setText(const QString& text)
{
    ownText_ = text;
}

QString DataLabel::fittedText() const
{
    const auto trendline = trendline_.lock();
    if (!trendline)
        return {};
    const PowerFit fit = trendline->fit();
    QStringList lines;
    if (trendline->DisplayEquation())
        lines << powerEquationText(fit);
    if (trendline->DisplayRSquared())
        lines << rSquaredText(fit);
    return lines.join(u'\n');
}

Trendline::Trendline(std::weak_ptr<Series> series, const TrendlineArgs& args)
    : series_(std::move(series)), args_(args)
{
}

std::shared_ptr<Trendline> Trendline::create(const std::shared_ptr<Series>& series, const TrendlineArgs& args)
{
    if (args.Type != xlPower)
        throw ExportError(u"Linha de tendência do tipo %1 não suportada; só a de potência (4)."_s.arg(args.Type));
    if (args.Forward < 0 || args.Backward < 0)
        throw ExportError(u"Os períodos de Forward e Backward não podem ser negativos."_s);
    std::shared_ptr<Trendline> trendline(new Trendline(series, args));
    trendline->fit(); // refuses what a power fit cannot take, as the spreadsheet does on Add
    if (args.DisplayEquation || args.DisplayRSquared)
        trendline->label_ = std::make_shared<chart::DataLabel>(trendline);
    return trendline;
}

PowerFit Trendline::fit() const
{
    const auto series = series_.lock();
    return fitPower(series ? series->points() : std::vector<Point>{});
}

std::shared_ptr<chart::DataLabel> Trendline::DataLabel()
{
    if (!label_)
        throw ExportError(u"A linha de tendência não mostra rótulo (nem equação nem R²)."_s);
    return label_;
}

std::shared_ptr<const chart::DataLabel> Trendline::dataLabel() const
{
    return label_;
}

void Trendline::Select()
{
    if (const auto series = series_.lock())
        if (const auto chart = series->parent())
            chart->select(shared_from_this());
}

bool Trendline::isSelected() const
{
    const auto series = series_.lock();
    const auto chart = series ? series->parent() : nullptr;
    return chart && chart->selectedTrendline().get() == this;
}

Trendlines::Trendlines(std::shared_ptr<Series> series) : series_(std::move(series)) {}

std::shared_ptr<Trendline> Trendlines::Add(const TrendlineArgs& args)
{
    auto trendline = Trendline::create(series_, args);
    series_->trendlines_.push_back(trendline);
    return trendline;
}

int Trendlines::Count() const
{
    return int(series_->trendlines_.size());
}

std::shared_ptr<Trendline> Trendlines::Item(std::int16_t Index) const
{
    return series_->Trendlines(Index);
}

Series::Series(std::weak_ptr<Chart> chart, std::shared_ptr<Worksheet> sheet, std::optional<Area> xArea, Area yArea)
    : chart_(std::move(chart)), sheet_(std::move(sheet)), xArea_(xArea), yArea_(yArea),
      border_(std::make_shared<chart::Border>(xlAutomatic, xlThin, xlAutomatic))
{
}

namespace {

QVariantList valuesOf(const Worksheet& sheet, const Area& run)
{
    QVariantList values;
    for (int r = run.firstRow; r <= run.lastRow; ++r)
        for (int c = run.firstColumn; c <= run.lastColumn; ++c)
            values << sheet.value(r, c);
    return values;
}

} // namespace

QVariantList Series::XValues() const
{
    if (xArea_)
        return valuesOf(*sheet_, *xArea_);
    QVariantList ordinals;
    for (int i = 1; i <= yArea_.rows() * yArea_.columns(); ++i)
        ordinals << i;
    return ordinals;
}

QVariantList Series::Values() const
{
    return valuesOf(*sheet_, yArea_);
}

std::vector<Point> Series::points() const
{
    const QVariantList xs = XValues();
    const QVariantList ys = Values();
    std::vector<Point> plotted;
    for (qsizetype i = 0; i < std::min(xs.size(), ys.size()); ++i) {
        if (isNumber(xs[i]) && isNumber(ys[i]))
            plotted.push_back({xs[i].toDouble(), ys[i].toDouble()});
    }
    return plotted;
}

QString Series::reference(const Area& area) const
{
    return quotedSheetName(sheet_->Name()) + u'!' + area.absoluteAddress();
}

QString Series::xValuesReference() const
{
    return xArea_ ? reference(*xArea_) : QString();
}

QString Series::valuesReference() const
{
    return reference(yArea_);
}

std::shared_ptr<chart::Trendlines> Series::Trendlines()
{
    return std::make_shared<chart::Trendlines>(shared_from_this());
}

std::shared_ptr<Trendline> Series::Trendlines(std::int16_t Index) const
{
    if (Index < 1 || Index > std::int16_t(trendlines_.size()))
        throw ExportError(u"A série não tem a linha de tendência %1: tem %2."_s.arg(Index).arg(trendlines_.size()));
    return trendlines_[Index - 1];
}

QString quotedSheetName(const QString& name)
{
    const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'.';
    });
    if (plain && !name.isEmpty() && !name.front().isDigit())
        return name;
    return u'\'' + QString(name).replace(u"'"_s, u"''"_s) + u'\'';
}

} // namespace chart
