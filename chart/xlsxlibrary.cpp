// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsxlibrary.h"

#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/palette.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"
#include "chart/xlsxpatch.h"

#include <QFile>
#include <QTimeZone>

#include <xlsxwriter.h>

#include <clocale>
#include <list>
#include <string>
#include <locale.h>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

/// libxlsxwriter prints numbers with the C library's locale: a Portuguese locale would
/// put decimal commas into the XML. The C locale holds for this thread while it writes.
#ifdef _WIN32
// Windows: the thread takes a locale of its own (_configthreadlocale), set to "C".
class CLocaleScope {
public:
    // The call returns the thread's former mode, which the destructor puts back. It has to come
    // before setlocale, which would otherwise change the locale of the whole process.
    CLocaleScope() : m_mode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
    {
        // With a null name setlocale only reports the current locale. Its text belongs to the C
        // library and a later call may overwrite it, so it is copied before "C" is set.
        if (const char* now = std::setlocale(LC_ALL, nullptr))
            m_previous = now;
        m_active = std::setlocale(LC_ALL, "C") != nullptr;
    }
    ~CLocaleScope()
    {
        // The locale is restored while the thread still has one of its own; with the mode reset
        // first, this call could reach the other threads.
        if (!m_previous.empty())
            std::setlocale(LC_ALL, m_previous.c_str());
        _configthreadlocale(m_mode);
    }
    bool active() const { return m_active; }
    // A copy would restore the locale a second time, at a moment of its own.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    int m_mode;
    std::string m_previous;
    bool m_active = false;
};
#else
class CLocaleScope {
public:
    CLocaleScope() : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        // uselocale changes the calling thread alone and returns what it used before, which is
        // LC_GLOBAL_LOCALE if the thread had no locale of its own.
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CLocaleScope()
    {
        if (m_c) {
            // The thread must leave m_c before it is freed, since a locale still in use may not be
            // released.
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    /// False when the C locale could not be made: numbers would follow the user's.
    bool active() const { return m_c != locale_t(nullptr); }
    // A copy would free the same m_c twice.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};
#endif

/// Keeps the texts handed to libxlsxwriter alive until the workbook is closed.
class Texts {
public:
    const char* operator()(const QString& text)
    {
        // A list doesn't move its elements as it grows, so pointers handed out earlier stay valid
        // until this object is destroyed.
        m_kept.push_back(text.toUtf8());
        return m_kept.back().constData();
    }

private:
    std::list<QByteArray> m_kept;
};

lxw_color_t lxwColour(int colorIndex)
{
    const auto rgb = paletteColour(colorIndex);
    if (!rgb)
        return LXW_COLOR_UNSET; // automatic
    // The library's "unset" colour is 0, the same value as plain black. Black passed as it is
    // would be taken for automatic, so it goes through the library's own constant.
    return *rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(*rgb);
}

lxw_chart_line lxwLine(const Border& border)
{
    lxw_chart_line line{};
    if (border.LineStyle() == xlNone) {
        line.none = LXW_TRUE;
        return line;
    }
    line.color = lxwColour(border.ColorIndex());
    // Widths are in points here and match the EMU of lineElement: 0.75 pt is 9525.
    switch (border.Weight()) {
    case xlHairline: line.width = 0.25f; break;
    case xlMedium: line.width = 1.5f; break;
    case xlThick: line.width = 2.25f; break;
    default: line.width = 0.75f; break;
    }
    switch (border.LineStyle()) {
    case xlDash: line.dash_type = LXW_CHART_LINE_DASH_DASH; break;
    case xlDot: line.dash_type = LXW_CHART_LINE_DASH_ROUND_DOT; break;
    case xlDashDot: line.dash_type = LXW_CHART_LINE_DASH_DASH_DOT; break;
    case xlDashDotDot: line.dash_type = LXW_CHART_LINE_DASH_LONG_DASH_DOT_DOT; break;
    default: line.dash_type = LXW_CHART_LINE_DASH_SOLID; break;
    }
    return line;
}

// A type other than scatter or line is written as columns.
uint8_t lxwChartType(std::int16_t type)
{
    switch (type) {
    case xlXYScatter: return LXW_CHART_SCATTER;
    case xlLine: return LXW_CHART_LINE;
    default: return LXW_CHART_COLUMN;
    }
}

// Maps the path of a part inside the archive to the function that rewrites it. They are collected
// while the workbook is built and run by patchZipParts after it is closed. A path holds one patch:
// assigning again replaces the former.
struct PendingPatches {
    std::map<QString, PartPatch> parts;
};

/// Builds the chart of a chart sheet; returns null for a chart without series, which the
/// file cannot hold (the chart sheet is then written empty). Throws ExportError when the
/// library refuses the chart or a series.
lxw_chart* addChart(lxw_workbook* file, const Chart& chart, Texts& text, int chartNumber, PendingPatches& pending)
{
    if (chart.series().empty())
        return nullptr;
    lxw_chart* out = workbook_add_chart(file, lxwChartType(chart.Type()));
    if (!out)
        throw ExportError(u"a biblioteca recusou o gráfico."_s);
    std::vector<std::shared_ptr<const DataLabel>> labelled; // in series order
    bool labels = false; // some trendline has a label, labelled or not
    for (const auto& series : chart.series()) {
        const QString x = series->xValuesReference();
        // The library takes references as formulas with a leading "=". A null pointer stands for a
        // series without x values, where an empty formula would not.
        lxw_chart_series* s = chart_add_series(out, x.isEmpty() ? nullptr : text(u'=' + x),
                                               text(u'=' + series->valuesReference()));
        if (!s)
            throw ExportError(u"a biblioteca recusou a série %1."_s.arg(series->valuesReference()));
        lxw_chart_line line = lxwLine(*series->border());
        chart_series_set_line(s, &line);
        if (series->trendlines().empty())
            continue;
        // The first trendline alone is written, and as a power curve.
        const Trendline& trendline = *series->trendlines().front();
        chart_series_set_trendline(s, LXW_CHART_TRENDLINE_TYPE_POWER, 0);
        chart_series_set_trendline_forecast(s, trendline.Forward(), trendline.Backward());
        if (trendline.DisplayEquation())
            chart_series_set_trendline_equation(s);
        if (trendline.DisplayRSquared())
            chart_series_set_trendline_r_squared(s);
        // Tracks that the chart part will hold a label whose number format needs patching, even
        // when no DataLabel supplies its text and position.
        labels = labels || trendline.DisplayEquation() || trendline.DisplayRSquared();
        if (const auto label = trendline.dataLabel())
            labelled.push_back(label);
    }

    // The title is switched off explicitly, because a spreadsheet may otherwise title a chart of
    // one series with the name of that series.
    if (chart.HasTitle())
        chart_title_set_name(out, text(chart.titleText()));
    else
        chart_title_off(out);
    if (const auto axis = chart.axis(xlCategory); axis->HasTitle())
        chart_axis_set_name(out->x_axis, text(axis->titleText()));
    if (const auto axis = chart.axis(xlValue); axis->HasTitle())
        chart_axis_set_name(out->y_axis, text(axis->titleText()));
    if (!chart.HasLegend())
        chart_legend_set_position(out, LXW_CHART_LEGEND_NONE);

    const auto plotArea = chart.plotArea();
    // A border left automatic in both style and colour is not passed on, since lxwLine would turn
    // it into an explicit solid line.
    if (plotArea->border()->LineStyle() != xlAutomatic || plotArea->border()->ColorIndex() != xlAutomatic) {
        lxw_chart_line frame = lxwLine(*plotArea->border());
        chart_plotarea_set_line(out, &frame);
    }
    if (const int fill = plotArea->interior()->ColorIndex(); fill != xlAutomatic) {
        lxw_chart_fill f{};
        if (fill == xlNone)
            f.none = LXW_TRUE;
        else
            f.color = lxwColour(fill);
        chart_plotarea_set_fill(out, &f);
    }

    // What libxlsxwriter cannot say of a trendline label (text, position, format) goes
    // into the chart part once it is written.
    if (labels) {
        const QString drawing = u"xl/drawings/drawing%1.xml"_s.arg(chartNumber);
        // The function runs after addChart has returned, so it captures by value; the shared
        // pointers keep the labels alive until then. The drawing part is read at that time because
        // the chart's size, needed to turn label positions into fractions, comes from it.
        pending.parts[u"xl/charts/chart%1.xml"_s.arg(chartNumber)] = [drawing, labelled](const QByteArray& xml,
                                                                                        const PartReader& readPart) {
            QByteArray patched = withTrendlineNumberFormat(xml);
            if (labelled.empty())
                return patched;
            const ChartSize size = chartSizeOf(readPart(drawing));
            for (std::size_t i = 0; i < labelled.size(); ++i)
                patched = replaceTrendlineLabel(patched, int(i), trendlineLabelElement(*labelled[i], size));
            return patched;
        };
    }
    return out;
}

void addCells(lxw_worksheet* sheet, const Worksheet& model, Texts& text)
{
    for (const auto& [cell, value] : model.cells()) {
        // The model counts rows and columns from 1 and the library from 0: cell (1, 1) goes to row
        // 0, column 0.
        const lxw_row_t row = lxw_row_t(cell.first - 1);
        const lxw_col_t column = lxw_col_t(cell.second - 1);
        // What is neither a number nor a boolean is written as its text.
        if (isNumber(value))
            worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
        else if (value.metaType().id() == QMetaType::Bool)
            worksheet_write_boolean(sheet, row, column, value.toBool(), nullptr);
        else
            worksheet_write_string(sheet, row, column, text(value.toString()), nullptr);
    }
    for (const auto& [column, width] : model.columnWidths())
        worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr);
    // The selection must hold at least one area. The first is set here; when there are more,
    // writeFile adds a patch that puts the full list into the sheet's part.
    const Area& first = model.selection().front();
    worksheet_set_selection(sheet, lxw_row_t(first.firstRow - 1), lxw_col_t(first.firstColumn - 1),
                            lxw_row_t(first.lastRow - 1), lxw_col_t(first.lastColumn - 1));
}

QString writeFile(const Workbook& book, const QString& path, PendingPatches& pending)
{
    // Must stay in force until workbook_close, since the library formats the numbers into XML
    // there and not when the cells are added.
    CLocaleScope cLocale;
    if (!cLocale.active())
        return u"Não foi possível gravar \"%1\": a localidade C não está disponível."_s.arg(path);
    // Lives until the function returns, and so past workbook_close on each path, as the library
    // may still read these texts while closing.
    Texts text;
    lxw_workbook* file = workbook_new(QFile::encodeName(path).constData());
    if (!file)
        return u"Não foi possível criar o arquivo \"%1\"."_s.arg(path);

    lxw_doc_properties properties{};
    // Without a creation time the library would stamp the current one, and the file would not
    // carry the workbook's own date.
    properties.created = time_t(book.created().toSecsSinceEpoch());
    workbook_set_properties(file, &properties);

    // The library numbers worksheet parts and chart parts separately from 1, and the patches find
    // their parts by these numbers. For a worksheet, a chart sheet and another worksheet, the
    // parts are sheet1.xml, chart1.xml and sheet2.xml.
    int worksheets = 0;
    int charts = 0;
    try {
        for (const auto& sheet : book.sheets()) {
            const bool active = sheet == book.ActiveSheet();
            if (const auto cells = std::dynamic_pointer_cast<const Worksheet>(sheet)) {
                lxw_worksheet* out = workbook_add_worksheet(file, text(sheet->Name()));
                if (!out)
                    throw ExportError(u"a biblioteca recusou a planilha \"%1\"."_s.arg(sheet->Name()));
                ++worksheets;
                addCells(out, *cells, text);
                if (cells->selection().size() > 1) {
                    const QString sqref = spaceSeparated(cells->selection());
                    pending.parts[u"xl/worksheets/sheet%1.xml"_s.arg(worksheets)] = [sqref](const QByteArray& xml,
                                                                                            const PartReader&) {
                        return replaceSelection(xml, sqref);
                    };
                }
                if (active)
                    worksheet_activate(out);
            } else if (const auto chartSheet = std::dynamic_pointer_cast<const ChartSheet>(sheet)) {
                lxw_chartsheet* out = workbook_add_chartsheet(file, text(sheet->Name()));
                if (!out)
                    throw ExportError(u"a biblioteca recusou a planilha de gráfico \"%1\"."_s.arg(sheet->Name()));
                // The number is only proposed: a chart without series returns null and leaves the
                // count alone, so the next chart takes the same number and still matches its part.
                if (lxw_chart* chart = addChart(file, *chartSheet->chart(), text, charts + 1, pending)) {
                    ++charts;
                    chartsheet_set_chart(out, chart);
                }
                if (active)
                    chartsheet_activate(out);
            }
        }
    } catch (const ExportError& e) {
        // Closing is also what frees the library's workbook, so it is needed after a failure too.
        // Its result is dropped in favour of the error that stopped the export.
        workbook_close(file);
        return u"Não foi possível gravar \"%1\": %2"_s.arg(path, e.message());
    }
    // The archive is written here, so failures such as a full disk show up in this result and not
    // in the calls above.
    const lxw_error error = workbook_close(file);
    if (error != LXW_NO_ERROR)
        return u"Não foi possível gravar \"%1\": %2."_s.arg(path, QString::fromUtf8(lxw_strerror(error)));
    return {};
}

} // namespace

// Works in two passes: writeFile lets the library produce the file and notes what the library
// can't express, then patchZipParts rewrites those parts in the closed archive. The result is an
// empty string on success, else the message of the pass that failed.
QString writeXlsxWithLibrary(const Workbook& book, const QString& path)
{
    PendingPatches pending;
    QString error = writeFile(book, path, pending);
    // Patching needs a complete archive, so it is skipped after an error; with no patches noted
    // the library's file stands as written.
    if (error.isEmpty() && !pending.parts.empty())
        error = patchZipParts(path, pending.parts);
    // Covers both passes, so that a partial or unpatched workbook does not stay at the path.
    if (!error.isEmpty())
        QFile::remove(path);
    return error;
}

} // namespace chart
