// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/series.h"

#include "chart/automation/chartobject.h"
#include "chart/exporterror.h"
#include "chart/automation/workbook.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

// Connects a series to its worksheet cells, and a power trendline with its label to that series.
// Series::points() reads the cells, Trendline::fit() passes them to fitPower, and DataLabel turns
// the result into text. These steps run again on each call, so a changed cell shows at the next
// read. A series owns its trendlines and a trendline its label, while the links back up are weak
// to avoid ownership cycles, so code following them must expect null.
DataLabel::DataLabel(std::weak_ptr<Trendline> trendline)
    : m_trendline(std::move(trendline)),
      m_border(std::make_shared<chart::Border>(xlAutomatic, xlHairline, xlNone)),
      m_interior(std::make_shared<chart::Interior>(xlNone))
{
}

QString DataLabel::text() const
{
    return m_ownText ? *m_ownText : fittedText();
}

void DataLabel::setText(const QString& text)
{
    // From now on the label no longer follows the fit, even if the text is empty. Editing a few
    // characters through Characters has the same effect, because it writes the whole text back.
    m_ownText = text;
}

QString DataLabel::fittedText() const
{
    const auto trendline = m_trendline.lock();
    // The label can outlive its trendline when a caller holds it; it then has no fitted text.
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
    : m_series(std::move(series)), m_args(args)
{
}

std::shared_ptr<Trendline> Trendline::create(const std::shared_ptr<Series>& series, const TrendlineArgs& args)
{
    if (args.Type != xlPower)
        throw ExportError(u"Linha de tendência do tipo %1 não suportada; só a de potência (4)."_s.arg(args.Type));
    if (args.Forward < 0 || args.Backward < 0)
        throw ExportError(u"Os períodos de Forward e Backward não podem ser negativos."_s);
    std::shared_ptr<Trendline> trendline(new Trendline(series, args));
    // The result is dropped; the call is made for its exception. It runs before Trendlines::Add
    // stores the trendline, so a failed Add leaves the series unchanged.
    trendline->fit(); // refuses what a power fit cannot take, as the spreadsheet does on Add
    // The label needs a weak link to the trendline, so it is made only once a shared_ptr owns
    // that. With both flags off there is no label, and DataLabel() throws.
    if (args.DisplayEquation || args.DisplayRSquared)
        trendline->m_label = std::make_shared<chart::DataLabel>(trendline);
    return trendline;
}

PowerFit Trendline::fit() const
{
    const auto series = m_series.lock();
    return fitPower(series ? series->points() : std::vector<Point>{});
}

std::shared_ptr<chart::DataLabel> Trendline::DataLabel()
{
    if (!m_label)
        throw ExportError(u"A linha de tendência não mostra rótulo (nem equação nem R²)."_s);
    return m_label;
}

std::shared_ptr<const chart::DataLabel> Trendline::dataLabel() const
{
    // Returns null where DataLabel() throws, so a reader can test for a label.
    return m_label;
}

void Trendline::Select()
{
    // Does nothing once the series or its chart is gone. The chart remembers one trendline, so
    // selecting this one deselects the previous.
    if (const auto series = m_series.lock())
        if (const auto chart = series->parent())
            chart->select(shared_from_this());
}

bool Trendline::isSelected() const
{
    const auto series = m_series.lock();
    const auto chart = series ? series->parent() : nullptr;
    return chart && chart->selectedTrendline().get() == this;
}

Trendlines::Trendlines(std::shared_ptr<Series> series) : m_series(std::move(series)) {}

std::shared_ptr<Trendline> Trendlines::Add(const TrendlineArgs& args)
{
    auto trendline = Trendline::create(m_series, args);
    m_series->m_trendlines.push_back(trendline);
    return trendline;
}

int Trendlines::Count() const
{
    return int(m_series->m_trendlines.size());
}

std::shared_ptr<Trendline> Trendlines::Item(std::int16_t Index) const
{
    return m_series->Trendlines(Index);
}

Series::Series(std::weak_ptr<Chart> chart, std::shared_ptr<Worksheet> sheet, std::optional<Area> xArea, Area yArea)
    : m_chart(std::move(chart)), m_sheet(std::move(sheet)), m_xArea(xArea), m_yArea(yArea),
      m_border(std::make_shared<chart::Border>(xlAutomatic, xlThin, xlAutomatic))
{
}

namespace {

QVariantList valuesOf(const Worksheet& sheet, const Area& run)
{
    QVariantList values;
    // Yields one entry for each cell, with or without a number, so that equal positions in the X
    // and Y lists stay paired.
    for (int r = run.firstRow; r <= run.lastRow; ++r)
        for (int c = run.firstColumn; c <= run.lastColumn; ++c)
            values << sheet.value(r, c);
    return values;
}

} // namespace

QVariantList Series::XValues() const
{
    if (m_xArea)
        return valuesOf(*m_sheet, *m_xArea);
    // Without an X area the values are numbered from 1: five cells give 1 to 5.
    QVariantList ordinals;
    for (int i = 1; i <= m_yArea.rows() * m_yArea.columns(); ++i)
        ordinals << i;
    return ordinals;
}

QVariantList Series::Values() const
{
    return valuesOf(*m_sheet, m_yArea);
}

std::vector<Point> Series::points() const
{
    const QVariantList xs = XValues();
    const QVariantList ys = Values();
    std::vector<Point> plotted;
    // Pairs by position up to the shorter list and drops a pair when either side is not a number.
    // X 1, 2, 3 with Y 10, "n/d", 30 gives (1, 10) and (3, 30), so the numbering is not closed up
    // after a gap.
    for (qsizetype i = 0; i < std::min(xs.size(), ys.size()); ++i) {
        if (isNumber(xs[i]) && isNumber(ys[i]))
            plotted.push_back({xs[i].toDouble(), ys[i].toDouble()});
    }
    return plotted;
}

QString Series::reference(const Area& area) const
{
    // For example Plan1!$A$2:$A$101. The sheet's name is read at each call.
    return quotedSheetName(m_sheet->Name()) + u'!' + area.absoluteAddress();
}

QString Series::xValuesReference() const
{
    // An empty string means the X values are counted, not read from cells.
    return m_xArea ? reference(*m_xArea) : QString();
}

QString Series::valuesReference() const
{
    return reference(m_yArea);
}

std::shared_ptr<chart::Trendlines> Series::Trendlines()
{
    return std::make_shared<chart::Trendlines>(shared_from_this());
}

std::shared_ptr<Trendline> Series::Trendlines(std::int16_t Index) const
{
    if (Index < 1 || Index > std::int16_t(m_trendlines.size()))
        throw ExportError(u"A série não tem a linha de tendência %1: tem %2."_s.arg(Index).arg(m_trendlines.size()));
    return m_trendlines[Index - 1];
}

QString quotedSheetName(const QString& name)
{
    const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'.';
    });
    // all_of is true for an empty name, so isEmpty() has to be tested before front(). A leading
    // digit also forces quotes: 2B becomes '2B'.
    if (plain && !name.isEmpty() && !name.front().isDigit())
        return name;
    // A quote inside the name is doubled so that it does not end the quoted part: D'Oeste becomes
    // 'D''Oeste'.
    return u'\'' + QString(name).replace(u"'"_s, u"''"_s) + u'\'';
}

} // namespace chart
