// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/application.h"
#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/export.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"
#include "fakerecordset.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

// Null when the sheet found under that name is of another kind. Most callers use the result
// unchecked, so they call it after the workbook is known to exist.
std::shared_ptr<Worksheet> dataSheet(const Workbook& book)
{
    return std::dynamic_pointer_cast<Worksheet>(book.sheet(QStringLiteral("Dados")));
}

// Goes through the chart sheet to its chart, and gives null when "Quelvar" is not a chart sheet,
// so a test can assert on the result before reading the chart.
std::shared_ptr<Chart> chartOf(const Workbook& book)
{
    const auto sheet = std::dynamic_pointer_cast<ChartSheet>(book.sheet(QStringLiteral("Quelvar")));
    return sheet ? sheet->chart() : nullptr;
}

// Follows one good export from the records to the cells, then to the series that refers to those
// cells, and last to the trendline and label fitted on the series. Each ASSERT guards the pointers
// or indexes read after it.
TEST(Export, BuildsTheDataSheetAndTheChartSheet)
{
    // The third column is flow * 1000 / area: 50 * 1000 / 1000 = 50 for the first station, 2 *
    // 1000 / 250 = 8 for the second and 3.2 * 1000 / 80, about 40, for the third.
    FakeRecordset Data1({station(1000.0, 50.0), station(250.0, 2.0), station(80.0, 3.2)});

    const ExportResult result = exportChart(Data1);

    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_FALSE(result.failedStep);
    ASSERT_TRUE(result.workbook);
    const Workbook& book = *result.workbook;

    ASSERT_EQ(book.sheets().size(), 2u);
    EXPECT_EQ(book.sheets()[0]->Name(), "Quelvar");
    EXPECT_EQ(book.sheets()[0]->kind(), SheetKind::ChartSheet);
    EXPECT_EQ(book.sheets()[1]->Name(), "Dados");
    EXPECT_EQ(book.sheets()[1]->kind(), SheetKind::Worksheet);
    // The chart sheet comes first and is left active, though the chart draws on the cells of the
    // second sheet.
    EXPECT_EQ(book.ActiveSheet(), book.sheets()[0]);

    const auto data = dataSheet(book);
    EXPECT_EQ(data->value(1, 1), QStringLiteral("Área (km²)"));
    EXPECT_EQ(data->value(1, 2), QStringLiteral("Vazão (m³/s)"));
    EXPECT_EQ(data->value(1, 3), QStringLiteral("Vazão Específica (l/s.km²)"));
    EXPECT_EQ(data->value(2, 1), 1000.0);
    EXPECT_EQ(data->value(3, 2), 2.0);
    EXPECT_EQ(data->value(3, 3), 8.0);
    // Written as the same expression instead of 40, since 3.2 has no exact binary form and the
    // comparison is exact.
    EXPECT_EQ(data->value(4, 3).toDouble(), 3.2 * 1000.0 / 80.0);
    // Four rows, the heading and three stations, by three columns.
    EXPECT_EQ(data->cells().size(), 12u);
    // Areas read as first row, first column, last row, last column. Rows 2 to 101 are the room for
    // 100 stations and are selected whatever the number of records; the flow column between the
    // two areas stays out.
    EXPECT_EQ(data->selection(), (std::vector<Area>{{2, 1, 101, 1}, {2, 3, 101, 3}}));
    EXPECT_EQ(data->activeCell(), std::make_pair(2, 1));
    for (int column = 1; column <= 3; ++column)
        EXPECT_TRUE(data->hasColumnWidth(column)) << column;
    EXPECT_GT(data->columnWidth(3), data->columnWidth(1));

    const auto chart = chartOf(book);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->Type(), xlXYScatter);
    EXPECT_EQ(chart->PlotBy(), xlColumns);
    EXPECT_EQ(chart->titleText(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_EQ(chart->axis(xlCategory)->titleText(), QStringLiteral("Área (km²)"));
    // Unlike the cell heading of the same quantity, the axis title has no space before the
    // bracket.
    EXPECT_EQ(chart->axis(xlValue)->titleText(), QStringLiteral("Vazão Específica(l/s.km²)"));
    EXPECT_FALSE(chart->HasLegend());
    EXPECT_EQ(chart->plotArea()->border()->ColorIndex(), 16);
    EXPECT_EQ(chart->plotArea()->border()->Weight(), xlThin);
    EXPECT_EQ(chart->plotArea()->border()->LineStyle(), xlContinuous);
    EXPECT_EQ(chart->plotArea()->interior()->ColorIndex(), xlNone);

    ASSERT_EQ(chart->series().size(), 1u);
    const auto series = chart->series()[0];
    EXPECT_EQ(series->xValuesReference(), "Dados!$A$2:$A$101");
    EXPECT_EQ(series->valuesReference(), "Dados!$C$2:$C$101");
    // The references span 100 rows but the series has three points: the empty cells below the last
    // station add none.
    EXPECT_EQ(series->points(), (std::vector<Point>{{1000, 50}, {250, 8}, {80, 3.2 * 1000.0 / 80.0}}));
    EXPECT_EQ(series->border()->Weight(), xlThin);
    EXPECT_EQ(series->border()->LineStyle(), xlNone);

    ASSERT_EQ(series->trendlines().size(), 1u);
    const auto trendline = series->trendlines()[0];
    EXPECT_EQ(trendline->Type(), xlPower);
    EXPECT_EQ(trendline->Forward(), 0);
    EXPECT_EQ(trendline->Backward(), 0);
    EXPECT_TRUE(trendline->DisplayEquation());
    EXPECT_TRUE(trendline->DisplayRSquared());
    EXPECT_TRUE(trendline->isSelected());

    const auto label = trendline->dataLabel();
    ASSERT_TRUE(label);
    // The expected text is made from the label's own fitted text, so this test holds the one edit
    // the export makes to it, whatever the coefficients are.
    QString expected = label->fittedText();
    ASSERT_TRUE(expected.startsWith(QStringLiteral("y = "))) << expected.toStdString();
    // Without a line break indexOf() gives -1 and this becomes 0; the next check then reads the
    // start of "y = " and stops the test before the wrong letter is replaced.
    const qsizetype secondLine = expected.indexOf(u'\n') + 1;
    ASSERT_EQ(expected.mid(secondLine, 5), QStringLiteral("R² = "));
    // The export turns the capital R of the second line into a small one and leaves the rest of
    // the label alone.
    expected[secondLine] = u'r';
    EXPECT_EQ(label->text(), expected);
    EXPECT_EQ(label->Left(), 619);
    EXPECT_EQ(label->Top(), 135);
    EXPECT_EQ(label->border()->Weight(), xlHairline);
    EXPECT_EQ(label->border()->LineStyle(), xlAutomatic);
    EXPECT_FALSE(label->Shadow());
    EXPECT_EQ(label->interior()->ColorIndex(), xlAutomatic);
    EXPECT_FALSE(label->AutoScaleFont());
}

// The export neither starts from the current record nor puts the position back: it reads the set
// from its first record and leaves it at the end.
TEST(Export, LeavesTheDataSourcePastItsLastRecord)
{
    FakeRecordset Data1(powerStations(5));
    Data1.moveTo(2);
    const ExportResult result = exportChart(Data1);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_TRUE(Data1.eof());
    // Row 1 is the heading, so the fifth station, index 4, is in row 6. Had the export begun at
    // the record moved to above, that station would be in a higher row and this cell empty.
    EXPECT_EQ(dataSheet(*result.workbook)->value(6, 1), powerStations(5)[4].value("area"));
}

TEST(Export, WritesNullsAsEmptyCellsAndPlotsTheRest)
{
    // One null in the area and one in the flow, between two full stations, so that a skipped
    // record would shift the rows checked below.
    FakeRecordset Data1({station(100.0, 2.0), station(QVariant(), 3.0), station(400.0, QVariant()), station(1600.0, 8.0)});
    const ExportResult result = exportChart(Data1);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    const auto data = dataSheet(*result.workbook);
    // A null keeps its row: the flow beside a missing area is still written, while the specific
    // flow, which needs both, is left empty.
    EXPECT_FALSE(data->value(3, 1).isValid());
    EXPECT_EQ(data->value(3, 2), 3.0);
    EXPECT_FALSE(data->value(3, 3).isValid());
    EXPECT_FALSE(data->value(4, 3).isValid());
    // The points left are 2 * 1000 / 100 = 20 and 8 * 1000 / 1600 = 5.
    EXPECT_EQ(chartOf(*result.workbook)->series()[0]->points(), (std::vector<Point>{{100, 20}, {1600, 5}}));
}

// The headings, titles and plot area are done before the step that needs a series, so the failure
// comes late and what was built until then is still handed back.
TEST(Export, AnEmptySetStopsAtTheSeriesWithThePartialWorkbook)
{
    FakeRecordset Data1;

    const ExportResult result = exportChart(Data1);

    EXPECT_EQ(result.failedStep, (ExportStep{ExportStep::Chart, 15}));
    // What the set lacks is told apart from the error, which names the step and its cause.
    EXPECT_EQ(result.missing, QStringLiteral("o conjunto não tem posto com área e vazão acima de zero."));
    EXPECT_EQ(result.error, QStringLiteral("A exportação parou na etapa 15 do gráfico (linha da série 1): O gráfico não tem a "
                                           "série 1: não tem série alguma, pois as células selecionadas estão vazias."));
    ASSERT_TRUE(result.workbook);
    const auto chart = chartOf(*result.workbook);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->titleText(), QStringLiteral("Quelvar das Vazões Extremas"));
    EXPECT_EQ(chart->plotArea()->interior()->ColorIndex(), xlNone);
    EXPECT_TRUE(chart->series().empty());
    const auto data = dataSheet(*result.workbook);
    EXPECT_EQ(data->cells().size(), 3u) << "the header row only";
}

// A power fit works on logarithms, and zero has none. The second station gives 0 * 1000 / 400 = 0,
// the y that the message quotes beside x = 400.
TEST(Export, APowerFitThatCannotBeMadeStopsAtTheTrendline)
{
    FakeRecordset Data1({station(100.0, 2.0), station(400.0, 0.0)});
    const ExportResult result = exportChart(Data1);
    EXPECT_EQ(result.failedStep, (ExportStep{ExportStep::Chart, 17}));
    EXPECT_EQ(result.error, QStringLiteral("A exportação parou na etapa 17 do gráfico (linha de tendência de potência): Não é "
                                           "possível ajustar uma linha de tendência de potência: há valores nulos ou negativos "
                                           "nos dados (x = 400, y = 0)."));
    ASSERT_TRUE(result.workbook && chartOf(*result.workbook));
    // The series was made before the failing step and stays in the workbook, without a trendline.
    EXPECT_EQ(chartOf(*result.workbook)->series()[0]->trendlines().size(), 0u);
}

// One set of records that cannot give a full chart, with the step where its export must stop.
struct NothingToPlot {
    const char* name;
    std::vector<QVariantMap> rows;
    ExportStep failed;
    bool missing; ///< whether the set lacks any station with area and flow above zero
};

// GoogleTest finds this by the parameter's type, so it must stay in the same namespace as the
// struct; without it a failure would print the struct's raw bytes.
void PrintTo(const NothingToPlot& c, std::ostream* out) { *out << c.name; }

class ExportNothingToPlot : public testing::TestWithParam<NothingToPlot> {};

// Whatever step a set with nothing to plot stops at, the user is told what the set lacks;
// a set with one plottable station fails for a reason of its own.
TEST_P(ExportNothingToPlot, SaysWhatTheSetLacks)
{
    FakeRecordset Data1(GetParam().rows);
    const ExportResult result = exportChart(Data1);
    EXPECT_EQ(result.failedStep, GetParam().failed);
    EXPECT_FALSE(result.error.isEmpty());
    // The text must be there exactly when the row says something is missing, so a needless
    // explanation fails as well.
    EXPECT_EQ(result.missing.isEmpty(), !GetParam().missing) << result.missing.toStdString();
}

// Stations with areas but no flows still get a series and stop at the trendline, step 17; with no
// areas there is no series and step 15 fails. In the last row one good station is not enough for a
// fit, which needs two points, yet the set itself lacks nothing. The row names become test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Export, ExportNothingToPlot,
    testing::Values(NothingToPlot{"Empty", {}, {ExportStep::Chart, 15}, true},
                    NothingToPlot{"NoFlows", {station(100.0, QVariant()), station(400.0, QVariant())}, {ExportStep::Chart, 17}, true},
                    NothingToPlot{"NoAreas", {station(QVariant(), 2.0), station(QVariant(), 3.0)}, {ExportStep::Chart, 15}, true},
                    NothingToPlot{"ZeroFlows", {station(100.0, 0.0), station(400.0, 0.0)}, {ExportStep::Chart, 17}, true},
                    NothingToPlot{"NegativeAreas", {station(-100.0, 2.0), station(-400.0, 3.0)}, {ExportStep::Chart, 17}, true},
                    NothingToPlot{"OneZeroFlowAmongOthers", {station(100.0, 2.0), station(400.0, 0.0)}, {ExportStep::Chart, 17}, false},
                    NothingToPlot{"OnePlottableStation", {station(100.0, 2.0), station(400.0, QVariant())}, {ExportStep::Chart, 17}, false}),
    [](const testing::TestParamInfo<NothingToPlot>& row) { return std::string(row.param.name); });

// A set too large is refused while its records are read, before any workbook exists, so there is
// neither a partial result nor a failed step. A failure while charting, as with the empty set
// here, does leave a workbook.
TEST(Export, AGatheringFailureBuildsNothingAndEachExportItsOwnWorkbook)
{
    FakeRecordset empty;
    const ExportResult failed = exportChart(empty); // fails at the series
    ASSERT_TRUE(failed.workbook);
    // A copy of the list of sheets, compared again after the later exports.
    const auto failedSheets = failed.workbook->sheets();

    // One station over the limit of 100, the smallest set that is refused.
    FakeRecordset tooMany(powerStations(101));
    const ExportResult result = exportChart(tooMany);
    EXPECT_EQ(result.workbook, nullptr);
    EXPECT_FALSE(result.failedStep);
    EXPECT_EQ(result.error, QStringLiteral("O conjunto tem mais de 100 postos e o gráfico aceita no máximo 100: o posto 101 "
                                           "(P101) já não cabe. Nada foi exportado."));

    FakeRecordset good(powerStations(3));
    const ExportResult next = exportChart(good);
    EXPECT_TRUE(next.error.isEmpty());
    ASSERT_TRUE(next.workbook);
    // The first result still holds its workbook, so the new one cannot have taken over its address
    // and the comparison of pointers is sound.
    EXPECT_NE(next.workbook, failed.workbook) << "each export makes its own workbook";
    EXPECT_EQ(failed.workbook->sheets(), failedSheets) << "and leaves an earlier one as it was";
    EXPECT_TRUE(chartOf(*failed.workbook)->series().empty());
}

TEST(Export, TwoExportsMakeTwoWorkbooksAndLeaveTheFirstAlone)
{
    FakeRecordset first(powerStations(4));
    const ExportResult one = exportChart(first);
    // Read before the second export, so that a change made to the first chart by the later run
    // would show.
    const QString firstLabel = chartOf(*one.workbook)->series()[0]->trendlines()[0]->dataLabel()->text();

    // These give the points (10, 100) and (20, 75). A power curve passes exactly through two such
    // points, hence the r² of 1 expected below.
    FakeRecordset second({station(10.0, 1.0), station(20.0, 1.5)});
    const ExportResult two = exportChart(second);

    ASSERT_TRUE(one.error.isEmpty() && two.error.isEmpty());
    EXPECT_NE(one.workbook, two.workbook);
    // Five rows, the heading and four stations, by three columns.
    EXPECT_EQ(dataSheet(*one.workbook)->cells().size(), 15u);
    EXPECT_EQ(chartOf(*one.workbook)->series()[0]->trendlines()[0]->dataLabel()->text(), firstLabel);
    EXPECT_EQ(chartOf(*two.workbook)->series()[0]->points().size(), 2u);
    EXPECT_TRUE(chartOf(*two.workbook)->series()[0]->trendlines()[0]->dataLabel()->text().contains(QStringLiteral("\nr² = 1")));
}

// The largest set accepted: its stations take rows 2 to 101, the whole of the selected areas.
TEST(Export, AHundredStationsFillTheWholeSelection)
{
    FakeRecordset Data1(powerStations(100));
    const ExportResult result = exportChart(Data1);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    const auto trendline = chartOf(*result.workbook)->series()[0]->trendlines()[0];
    EXPECT_EQ(chartOf(*result.workbook)->series()[0]->points().size(), 100u);
    // The stations lie on one power curve, so the fit must give back its two constants but for
    // rounding, and r² is 1. The label writes them with a decimal comma.
    EXPECT_NEAR(trendline->fit().a, 165.38, 1e-9);
    EXPECT_NEAR(trendline->fit().b, -0.3123, 1e-12);
    EXPECT_EQ(trendline->dataLabel()->text(), QStringLiteral("y = 165,38x-0,3123\nr² = 1"));
}

} // namespace
