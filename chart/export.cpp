// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/export.h"

#include "chart/automation/application.h"
#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

/// What each step does, as the message of a failure names it.
QString stepSubject(ExportStep step)
{
    // The two tables number their steps separately: 5 is a heading cell in the workbook table and
    // the chart title in the other. A number outside its table gives an empty text.
    if (step.table == ExportStep::Workbook) {
        switch (step.number) {
        case 1: return u"início do aplicativo de planilhas"_s;
        case 2: return u"estilo de referência"_s;
        case 3: return u"exibição do aplicativo"_s;
        case 4: return u"nova pasta de trabalho"_s;
        case 5: case 6: case 7: return u"cabeçalho da planilha"_s;
        case 8: return u"dados dos postos"_s;
        case 9: return u"ajuste das colunas A:C"_s;
        case 10: return u"seleção de A2:A101 e C2:C101"_s;
        case 11: return u"nome da planilha \"Dados\""_s;
        case 12: return u"nome da planilha \"Quelvar\""_s;
        }
    } else {
        switch (step.number) {
        case 1: return u"criação do gráfico"_s;
        case 2: return u"tipo do gráfico"_s;
        case 3: return u"disposição por colunas"_s;
        case 4: case 5: return u"título do gráfico"_s;
        case 6: case 7: return u"título do eixo das áreas"_s;
        case 8: case 9: return u"título do eixo das vazões específicas"_s;
        case 10: return u"legenda"_s;
        case 11: case 12: case 13: case 14: return u"área de plotagem"_s;
        case 15: case 16: return u"linha da série 1"_s;
        case 17: return u"linha de tendência de potência"_s;
        case 18: return u"texto do rótulo da linha de tendência"_s;
        case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
            return u"formatação do rótulo da linha de tendência"_s;
        case 27: return u"liberação das referências"_s;
        }
    }
    return {};
}

QString failureMessage(ExportStep step, const QString& reason)
{
    const QString table = step.table == ExportStep::Workbook ? u"da pasta de trabalho"_s : u"do gráfico"_s;
    // The number fills %1 first; the three texts then go in together, so a percent sign followed
    // by a digit inside the reason is not taken for a place marker. Chart step 17 reads "etapa 17
    // do gráfico (linha de tendência de potência)".
    return u"A exportação parou na etapa %1 %2 (%3): %4"_s.arg(step.number).arg(table, stepSubject(step), reason);
}

/// Whether some station has an area and a flow above zero: a point the chart plots and
/// the power fit takes.
bool hasPlottableStation(const StationData& stations)
{
    // Stations are numbered from 1 up to and including count, and the arrays are indexed by that
    // number.
    for (int k = 1; k <= stations.count; ++k) {
        const QVariant& area = stations.area[std::size_t(k)];
        const QVariant& flow = stations.flow[std::size_t(k)];
        if (isNumber(area) && isNumber(flow) && area.toDouble() > 0 && flow.toDouble() > 0)
            return true;
    }
    return false;
}

} // namespace

// For a label of two lines the result is the place, counted from 1, of the first character of the
// second line. With the line feed at index 20, lineFeed is 21 and the result 22. Without one,
// indexOf gives -1, lineFeed is 0 and the result is 1, the first character.
std::int16_t labelPosition(const QString& text)
{
    const qsizetype lineFeed = text.indexOf(QChar(10)) + 1; // position from 1; 0 when absent
    const qsizetype position = lineFeed + 1;
    // Tested in the wide type, before the cast below could change the value; 32767 still fits.
    if (position > std::numeric_limits<std::int16_t>::max())
        throw ExportError(u"A posição %1 no rótulo não cabe em um inteiro de 16 bits."_s.arg(position));
    return std::int16_t(position);
}

// Runs the steps in a fixed order, noting each in `at` before its calls, so that the single
// handler at the end can tell which one threw. Exceptions derived from std::exception become a
// result that carries the workbook as far as it was built.
ExportResult buildChart(const StationData& stations)
{
    const int n = stations.count;
    // The steps' references to the application and the chart, let go of at the end.
    std::shared_ptr<Application> ExcelApp;
    std::shared_ptr<Chart> ExcelChart;
    ExportStep at;
    const auto workbookStep = [&](int number) { at = {ExportStep::Workbook, number}; };
    const auto chartStep = [&](int number) { at = {ExportStep::Chart, number}; };
    // A hold on the application of its own, so that the workbook it built can be handed
    // back after ExcelApp lets go of it.
    std::shared_ptr<Application> application;
    std::int16_t LabelPos = 0;

    try {
        workbookStep(1);  ExcelApp = CreateObject(u"excel.application"_s);
        // Taken as soon as the application exists, so a failure in a later step can still return
        // the partial workbook. If step 1 itself throws, this stays null and so does the result's
        // workbook.
        application = ExcelApp;
        workbookStep(2);  ExcelApp->setReferenceStyle(4);
        workbookStep(3);  ExcelApp->setVisible(true);
        workbookStep(4);  ExcelApp->Workbooks()->Add();
        workbookStep(5);  ExcelApp->Cells(1, 1)->setValue(u"Área (km²)"_s);
        workbookStep(6);  ExcelApp->Cells(1, 2)->setValue(u"Vazão (m³/s)"_s);
        workbookStep(7);  ExcelApp->Cells(1, 3)->setValue(u"Vazão Específica (l/s.km²)"_s);
        workbookStep(8);
        // Row 1 holds the headings, so station 1 goes to row 2 and station r - 1 to row r.
        for (std::int16_t r = 2; r <= n + 1; ++r) {
            ExcelApp->Cells(r, 1)->setValue(stations.area[r - 1]);
            ExcelApp->Cells(r, 2)->setValue(stations.flow[r - 1]);
            ExcelApp->Cells(r, 3)->setValue(stations.specific[r - 1]);
        }
        workbookStep(9);  ExcelApp->Columns(u"A:C"_s)->Columns()->AutoFit();
        // Column B, the flow, is left out: the chart sets specific flow against area. The range
        // has 100 rows whatever n is; rows without numbers give no point, since Series::points
        // takes only pairs of numbers.
        workbookStep(10); ExcelApp->Range(u"A2:A101;C2:C101"_s)->Select();

        chartStep(1);     ExcelChart = ExcelApp->Charts()->Add();
        chartStep(2);     ExcelChart->setType(xlXYScatter);
        chartStep(3);     ExcelChart->setPlotBy(xlColumns);

        // The workbook's last two steps wait for the chart, because the sheet "Gráfico1" exists
        // only once it is added. That is the first name Workbook::addChartSheet gives, so both
        // lookups depend on the default names. The series' references follow the renaming of
        // "Plan1".
        workbookStep(11); ExcelApp->Sheets(u"Plan1"_s)->setName(u"Dados"_s);
        workbookStep(12); ExcelApp->Sheets(u"Gráfico1"_s)->setName(u"Quelvar"_s);

        {
            const std::shared_ptr<Chart> chart = ExcelChart; // held for steps 4 to 9
            chartStep(4); chart->setHasTitle(true);
            chartStep(5); chart->ChartTitle()->Characters()->setText(u"Quelvar das Vazões Extremas"_s);
            chartStep(6); chart->Axes(xlCategory, xlPrimary)->setHasTitle(true);
            chartStep(7); chart->Axes(xlCategory, xlPrimary)->AxisTitle()->Characters()->setText(u"Área (km²)"_s);
            chartStep(8); chart->Axes(xlValue, xlPrimary)->setHasTitle(true);
            chartStep(9); chart->Axes(xlValue, xlPrimary)->AxisTitle()->Characters()->setText(u"Vazão Específica(l/s.km²)"_s);
        }
        chartStep(10);    ExcelChart->setHasLegend(false);
        {
            const std::shared_ptr<PlotArea> plotArea = ExcelChart->PlotArea(); // held for steps 11 to 14
            chartStep(11); plotArea->Border()->setColorIndex(16);
            chartStep(12); plotArea->Border()->setWeight(xlThin);
            chartStep(13); plotArea->Border()->setLineStyle(xlContinuous);
            chartStep(14); plotArea->Interior()->setColorIndex(xlNone);
        }
        {
            chartStep(15);
            // Looked up after step 15 is noted, so a chart without a series is reported under that
            // step.
            const std::shared_ptr<Series> series = ExcelChart->SeriesCollection(1); // held for steps 15 and 16
            series->Border()->setWeight(xlThin);
            chartStep(16); series->Border()->setLineStyle(xlNone);
        }
        // At least one display flag must be on, or DataLabel() throws in the steps below. With
        // both on, the label has an equation line and an R² line, which is what step 18 looks for.
        chartStep(17);    ExcelChart->SeriesCollection(1)->Trendlines()->Add({.Type = xlPower,
                                                                               .Forward = 0,
                                                                               .Backward = 0,
                                                                               .DisplayEquation = true,
                                                                               .DisplayRSquared = true})
                              ->Select();
        // Read while the label still shows the fitted text, and kept for step 26, which edits the
        // character at this position.
        chartStep(18);    LabelPos = labelPosition(ExcelChart->SeriesCollection(1)->Trendlines(1)->DataLabel()->Characters()->Text());
        {
            chartStep(19);
            std::shared_ptr<DataLabel> label = ExcelChart->SeriesCollection(1)->Trendlines(1)->DataLabel(); // held for steps 19 to 26
            label->setLeft(619);
            chartStep(20); label->setTop(135);
            chartStep(21); label->Border()->setWeight(xlHairline);
            chartStep(22); label->Border()->setLineStyle(xlAutomatic);
            chartStep(23); label->setShadow(false);
            chartStep(24); label->Interior()->setColorIndex(xlAutomatic);
            chartStep(25); label->setAutoScaleFont(false);
            // Replaces one character, the "R" that opens the second line, so "R² = …" becomes "r²
            // = …". From here the label has a text of its own and no longer takes it from the fit.
            chartStep(26); label->Characters({.start = LabelPos, .Length = 1})->setText(u"r"_s);
            chartStep(27); label.reset();
        }
        // Only the steps' references go; the chart lives on in its chart sheet, which the workbook
        // owns.
        ExcelApp = nullptr;
        ExcelChart = nullptr;
    } catch (const std::exception& e) {
        // An ExportError gives its QString directly. Its what() holds UTF-8, which fromLocal8Bit
        // could garble where the local encoding differs; that path is for other exceptions.
        const auto* known = dynamic_cast<const ExportError*>(&e);
        const QString reason = known ? known->message() : QString::fromLocal8Bit(e.what());
        ExportResult failed{application ? application->ActiveWorkbook() : nullptr, failureMessage(at, reason), at, {}};
        // A set with nothing to plot fails at the series or at the trendline; the step
        // alone tells the user nothing to change.
        if (!hasPlottableStation(stations))
            failed.missing = u"o conjunto não tem posto com área e vazão acima de zero."_s;
        return failed;
    }
    return {application->ActiveWorkbook(), QString(), std::nullopt, {}};
}

ExportResult exportChart(store::Recordset& Data1)
{
    StationData stations;
    // Only gathering is guarded here, and only against ExportError; other exceptions reach the
    // caller. No step has begun, so failedStep stays empty. buildChart is called outside the block
    // because it reports its own failures in the result.
    try {
        stations = gatherStations(Data1);
    } catch (const ExportError& e) {
        return {nullptr, e.message(), std::nullopt, {}};
    }
    return buildChart(stations);
}

} // namespace chart
