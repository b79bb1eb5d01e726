// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/application.h"
#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/export.h"
#include "chart/exporterror.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chart;

namespace {

/// An application with a new workbook whose columns A and C hold `rows` (X, Y) pairs
/// from row 2, and A2:A101;C2:C101 selected.
std::shared_ptr<Application> withData(const std::vector<std::pair<QVariant, QVariant>>& rows)
{
    // Adding the workbook must come before the Cells calls, which fail while no workbook is
    // active.
    auto app = CreateObject(QStringLiteral("Excel.Application"));
    app->Workbooks()->Add();
    // Data starts in row 2, the first row of the selection made below; row 1 stays empty.
    std::int16_t r = 2;
    for (const auto& [x, y] : rows) {
        app->Cells(r, 1)->setValue(x);
        app->Cells(r, 3)->setValue(y);
        ++r;
    }
    // The selection is what a later Charts()->Add plots. It spans 100 rows however few were
    // filled, so tests with short data also cover the handling of empty cells.
    app->Range(QStringLiteral("A2:A101;C2:C101"))->Select();
    return app;
}

// Plots the current selection as a scatter. The new chart starts as clustered columns with one
// series for each column; changing the type turns column A into the X values and leaves column C
// as the single series.
std::shared_ptr<Chart> scatter(const std::shared_ptr<Application>& app)
{
    auto chart = app->Charts()->Add();
    chart->setType(xlXYScatter);
    chart->setPlotBy(xlColumns);
    return chart;
}

// Lists the names in the order the workbook keeps its sheets, so a test can check where a sheet
// was inserted as well as what it is called.
QStringList sheetNames(const Workbook& book)
{
    QStringList names;
    for (const auto& s : book.sheets())
        names << s->Name();
    return names;
}

/// The message of the ExportError that `call` throws, or a text saying it threw none.
QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ExportError& e) {
        return e.message();
    }
    // Returned instead of failing here, so the caller's comparison shows this text beside the
    // message it expected.
    return QStringLiteral("(nenhum erro)");
}

// The application name is matched without regard to case, and an unknown one is refused. Cells
// always refers to the active workbook, which is the one added last.
TEST(Application, StartsWithoutAWorkbookAndAddsOnesOfOneSheet)
{
    EXPECT_THROW(CreateObject(QStringLiteral("calc.application")), ExportError);
    auto app = CreateObject(QStringLiteral("excel.application"));
    EXPECT_EQ(app->ActiveWorkbook(), nullptr);
    EXPECT_THROW(app->Cells(1, 1), ExportError);

    const auto first = app->Workbooks()->Add();
    app->Cells(1, 1)->setValue(1.5);
    const auto second = app->Workbooks()->Add();
    EXPECT_EQ(app->ActiveWorkbook(), second);
    EXPECT_EQ(app->Workbooks()->Count(), 2);
    EXPECT_EQ(sheetNames(*second), QStringList{"Plan1"});
    EXPECT_EQ(second->ActiveSheet()->Name(), "Plan1");
    // The 1.5 was written while the first workbook was active, so the same address in the second
    // one is still empty.
    EXPECT_EQ(app->Cells(1, 1)->Value(), QVariant());
    EXPECT_EQ(std::static_pointer_cast<Worksheet>(first->sheets()[0])->value(1, 1), 1.5);
}

// Rows and columns count from 1, and column 257 is one past IV (9 × 26 + 22 = 256). A1:B2 is a
// valid address, but AutoFit refuses it because it does not cover whole columns.
TEST(Application, RefusesCellsOutsideTheSheet)
{
    auto app = withData({});
    EXPECT_THROW(app->Cells(0, 1), ExportError);
    EXPECT_THROW(app->Cells(1, 257), ExportError);
    EXPECT_THROW(app->Range(QStringLiteral("A1:B2"))->Columns()->AutoFit(), ExportError);
    EXPECT_THROW(app->Sheets(QStringLiteral("Plan2")), ExportError);
}

struct BadText {
    const char* name;
    const char* text;
};

void PrintTo(const BadText& c, std::ostream* out) { *out << c.name; }

class BadAddress : public testing::TestWithParam<BadText> {};

// The message must quote the address exactly as given. Texts are held as UTF-8 because two rows
// contain characters outside ASCII.
TEST_P(BadAddress, IsRefusedByRange)
{
    auto app = withData({});
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(errorOf([&] { app->Range(text); }), QStringLiteral("Endereço de intervalo inválido: \"%1\".").arg(text));
}

// IW is column 9 × 26 + 23 = 257, one past the last. The two ends of an area must be of the same
// kind, both cells or both columns. The last row uses an Arabic-Indic digit, which a Unicode digit
// test would accept.
INSTANTIATE_TEST_SUITE_P(Application, BadAddress,
                         testing::Values(BadText{"Empty", ""}, BadText{"ColumnOnly", "A"}, BadText{"RowZero", "A0"},
                                         BadText{"RowsOnly", "1:2"}, BadText{"EndWithoutRow", "A1:B"},
                                         BadText{"PastColumnIV", "IW1"}, BadText{"AreasSeparatedBySpace", "A2:A101 C2:C101"},
                                         BadText{"FourLetters", "ABCD1"}, BadText{"SevenDigits", "A1234567"},
                                         BadText{"DollarAtTheEnd", "A1$"}, BadText{"TwoDollars", "$$A1"},
                                         BadText{"ColumnToCell", "A:B2"}, BadText{"CellToColumn", "A1:B"},
                                         BadText{"EmptyArea", "A1;"}, BadText{"ThreeParts", "A1:B2:C3"},
                                         BadText{"NonAsciiLetter", "Á1"}, BadText{"NonAsciiDigit", "A١"}),
                         [](const testing::TestParamInfo<BadText>& row) { return std::string(row.param.name); });

struct GoodText {
    const char* name;
    const char* text;
    // Each area is first row, first column, last row, last column, all counted from 1: B3 is {3,
    // 2, 3, 2}.
    std::vector<Area> areas;
};

void PrintTo(const GoodText& c, std::ostream* out) { *out << c.name; }

class GoodAddress : public testing::TestWithParam<GoodText> {};

TEST_P(GoodAddress, IsReadByRange)
{
    auto app = withData({});
    EXPECT_EQ(app->Range(QString::fromUtf8(GetParam().text))->areas(), GetParam().areas);
}

// Corners given in reverse are put in order, so C4:B3 reads as {3, 2, 4, 3}. Dollar signs and
// letter case make no difference, a column address runs from row 1 to MaxRows, and a comma
// separates areas with spaces allowed around them.
INSTANTIATE_TEST_SUITE_P(
    Application, GoodAddress,
    testing::Values(GoodText{"OneCell", "B3", {{3, 2, 3, 2}}}, GoodText{"LowerCase", "$b$3:c4", {{3, 2, 4, 3}}},
                    GoodText{"Reversed", "C4:B3", {{3, 2, 4, 3}}}, GoodText{"Columns", "$a:B", {{1, 1, MaxRows, 2}}},
                    GoodText{"WidestColumnAndLastRow", "IV65536", {{65536, 256, 65536, 256}}},
                    GoodText{"CommaAndSpaces", " A1 , C2:C3", {{1, 1, 1, 1}, {2, 3, 3, 3}}}),
    [](const testing::TestParamInfo<GoodText>& row) { return std::string(row.param.name); });

// Areas keep the order in which they were written. The dollar signs are dropped on reading;
// spaceSeparated writes the addresses without them, while absoluteAddress puts them in.
TEST(Application, RangeTakesAreasSeparatedBySemicolons)
{
    auto app = withData({});
    const auto range = app->Range(QStringLiteral("A2:A101;$C$2:C101"));
    ASSERT_EQ(range->areas().size(), 2u);
    EXPECT_EQ(range->areas()[0], (Area{2, 1, 101, 1}));
    EXPECT_EQ(range->areas()[1], (Area{2, 3, 101, 3}));
    EXPECT_EQ(spaceSeparated(range->areas()), "A2:A101 C2:C101");
    const auto columns = app->Columns(QStringLiteral("A:C"));
    EXPECT_TRUE(columns->areas()[0].wholeColumns());
    EXPECT_EQ(columns->areas()[0].absoluteAddress(), "$A:$C");
}

// A1 holds 10 characters, hence bounds of 8 and 12. C1 holds 26 and C2 holds 37, so a fit that
// looked only at the first row should fall short of the last bound.
TEST(Application, AutoFitWidensColumnsToTheirLongestText)
{
    auto app = CreateObject(QStringLiteral("excel.application"));
    app->Workbooks()->Add();
    app->Cells(1, 1)->setValue(QStringLiteral("Área (km²)"));
    app->Cells(2, 1)->setValue(12.5);
    app->Cells(1, 3)->setValue(QStringLiteral("Vazão Específica (l/s.km²)"));
    app->Cells(2, 3)->setValue(QStringLiteral("Vazão Específica (l/s.km²) mais longa"));
    const auto sheet = std::static_pointer_cast<Worksheet>(app->ActiveWorkbook()->ActiveSheet());
    // An explicit width on the empty column B, set before AutoFit so that its removal can be seen.
    sheet->setColumnWidth(2, 30);

    app->Columns(QStringLiteral("A:C"))->Columns()->AutoFit();

    EXPECT_GT(sheet->columnWidth(1), 8);
    EXPECT_LT(sheet->columnWidth(1), 12);
    EXPECT_FALSE(sheet->hasColumnWidth(2)) << "an empty column gets the standard width back";
    EXPECT_GT(sheet->columnWidth(3), 28) << "the longest text sets the width";
}

// Adding a chart has two effects that later calls depend on: the chart sheet goes in front of the
// worksheet, and it becomes the active sheet. Cells therefore stops working until a worksheet is
// active again.
TEST(Charts, AddPlacesTheChartSheetBeforeTheActiveSheetAndActivatesIt)
{
    auto app = withData({{10.0, 5.0}, {20.0, 4.0}});
    const auto book = app->ActiveWorkbook();
    const auto chart = app->Charts()->Add();
    EXPECT_EQ(sheetNames(*book), (QStringList{"Gráfico1", "Plan1"}));
    EXPECT_EQ(book->ActiveSheet()->Name(), "Gráfico1");
    EXPECT_EQ(std::static_pointer_cast<ChartSheet>(book->ActiveSheet())->chart(), chart);
    EXPECT_EQ(chart->Type(), xlColumnClustered);
    EXPECT_EQ(chart->PlotBy(), xlColumns);
    EXPECT_EQ(chart->series().size(), 2u) << "a column chart plots each column";
    EXPECT_THROW(app->Cells(1, 1), ExportError) << "the active sheet is now the chart sheet";
}

// A point needs a number in both columns. Of the five rows, the one without X, the one with text
// and the one without Y drop out, leaving (10, 5) and (40, 2.5).
TEST(Charts, AScatterByColumnsPlotsColumnCAgainstColumnAWithNumbersOnly)
{
    auto app = withData({{10.0, 5.0}, {QVariant(), 4.0}, {30, QStringLiteral("x")}, {40.0, 2.5}, {50.0, QVariant()}});
    const auto chart = scatter(app);
    ASSERT_EQ(chart->series().size(), 1u);
    const auto series = chart->SeriesCollection(1);
    EXPECT_EQ(series->points(), (std::vector<Point>{{10, 5}, {40, 2.5}}));
    // Values covers every cell from C2 to C101, including the empty ones; only points() is
    // filtered.
    EXPECT_EQ(series->Values().size(), 100);
    EXPECT_EQ(series->xValuesReference(), "Plan1!$A$2:$A$101");
    EXPECT_EQ(series->Border()->LineStyle(), xlNone);

    // References are built from the sheet's current name, so renaming the sheet after the chart
    // exists changes them. A name with a space is put in apostrophes.
    app->Sheets(QStringLiteral("Plan1"))->setName(QStringLiteral("Dados"));
    EXPECT_EQ(series->xValuesReference(), "Dados!$A$2:$A$101");
    EXPECT_EQ(series->valuesReference(), "Dados!$C$2:$C$101");
    app->ActiveWorkbook()->sheet(QStringLiteral("Dados"))->setName(QStringLiteral("Meus dados"));
    EXPECT_EQ(series->valuesReference(), "'Meus dados'!$C$2:$C$101");
}

// The selection still spans 100 rows, but without a single numeric pair no series is made, and
// even index 1 is refused.
TEST(Charts, EmptyCellsGiveNoSeries)
{
    auto app = withData({});
    const auto chart = scatter(app);
    EXPECT_TRUE(chart->series().empty());
    EXPECT_THROW(chart->SeriesCollection(1), ExportError);
}

// The chart here is a scatter with one series, no titles and no trendline. Asking for a part it
// lacks throws instead of returning null, and so do an unsupported axis, chart type, weight,
// colour index or trendline type.
TEST(Charts, CallsOutsideTheChartFail)
{
    auto app = withData({{10.0, 5.0}, {20.0, 4.0}});
    const auto chart = scatter(app);
    EXPECT_THROW(chart->ChartTitle(), ExportError);
    EXPECT_THROW(chart->Axes(xlValue, xlPrimary)->AxisTitle(), ExportError);
    EXPECT_THROW(chart->Axes(3, xlPrimary), ExportError);
    EXPECT_THROW(chart->Axes(xlValue, 2), ExportError);
    EXPECT_THROW(chart->setType(12345), ExportError);
    EXPECT_THROW(chart->SeriesCollection(2), ExportError);
    EXPECT_THROW(chart->SeriesCollection(1)->Trendlines(1), ExportError);
    EXPECT_THROW(chart->PlotArea()->Border()->setWeight(3), ExportError);
    EXPECT_THROW(chart->PlotArea()->Interior()->setColorIndex(57), ExportError);
    EXPECT_THROW(chart->SeriesCollection(1)->Trendlines()->Add({.Type = xlLinear}), ExportError);
}

// Builds the expected refusal with the rejected name quoted in it. Its signature matches
// BadName::message, so a table row can point to it.
QString unfitName(const QString& name)
{
    return QStringLiteral("\"%1\" não serve como nome de planilha: use de 1 a 31 caracteres, sem : \\ / ? * [ ] "
                          "e sem apóstrofo no início ou no fim.")
        .arg(name);
}

struct BadName {
    const char* name;
    const char* text;
    // Called with the row's own text, so one table can mix messages that quote the attempted name
    // with one that does not.
    QString (*message)(const QString& text);
};

void PrintTo(const BadName& c, std::ostream* out) { *out << c.name; }

class SheetName : public testing::TestWithParam<BadName> {};

// Sheets are looked up without regard to case, so gráfico1 finds Gráfico1. A refused name must
// leave the old one in place.
TEST_P(SheetName, IsRefusedAsTheSpreadsheetRefusesIt)
{
    auto app = withData({{10.0, 5.0}});
    app->Charts()->Add();
    const auto chartSheet = app->Sheets(QStringLiteral("gráfico1"));
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(errorOf([&] { chartSheet->setName(text); }), GetParam().message(text));
    EXPECT_EQ(chartSheet->Name(), "Gráfico1");
}

// The message names the sheet that already exists, in its own spelling: trying PLAN1 still reports
// Plan1. That is why the attempted text is ignored.
QString takenByPlan1(const QString&)
{
    return QStringLiteral("Já existe uma planilha chamada \"Plan1\".");
}

// The long name has 26 letters and 6 digits, 32 characters in all, one over the limit. Apostrophes
// are refused at either end, since references use them to enclose a name.
INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetName,
    testing::Values(BadName{"Empty", "", unfitName}, BadName{"TakenByTheWorksheet", "Plan1", takenByPlan1},
                    BadName{"TakenInOtherCase", "PLAN1", takenByPlan1}, BadName{"Slash", "a/b", unfitName},
                    BadName{"Brackets", "[x]", unfitName}, BadName{"ThirtyTwoCharacters", "abcdefghijklmnopqrstuvwxyz123456", unfitName},
                    BadName{"QuotedWhole", "'Dados'", unfitName}, BadName{"ApostropheAtTheEnd", "Dados'", unfitName},
                    BadName{"ApostropheAtTheStart", "'Dados", unfitName}),
    [](const testing::TestParamInfo<BadName>& row) { return std::string(row.param.name); });

TEST(Sheets, NamesTheSpreadsheetTakes)
{
    auto app = withData({{10.0, 5.0}});
    app->Charts()->Add();
    const auto chartSheet = app->Sheets(QStringLiteral("gráfico1"));
    EXPECT_EQ(chartSheet->kind(), SheetKind::ChartSheet);
    // Giving a sheet the name it already has must not count as a clash with itself.
    chartSheet->setName(QStringLiteral("Gráfico1"));
    EXPECT_EQ(chartSheet->Name(), "Gráfico1");
    chartSheet->setName(QStringLiteral("D'água")); // an apostrophe inside is the spreadsheet's own quoting
    EXPECT_EQ(chartSheet->Name(), "D'água");
}

struct BadValue {
    const char* name;
    double value;
    // The value as the message writes it after "y = ".
    const char* shown;
};

void PrintTo(const BadValue& c, std::ostream* out) { *out << c.name; }

class PowerTrendline : public testing::TestWithParam<BadValue> {};

// A power law is fitted on logarithms, which zero and negative numbers do not have. Only the
// middle point is bad, so the message must pick out x = 20 from among valid points.
TEST_P(PowerTrendline, RefusesZeroOrNegativeValues)
{
    const double bad = GetParam().value;
    auto app = withData({{10.0, 5.0}, {20.0, bad}, {30.0, 3.0}});
    const auto chart = scatter(app);
    EXPECT_EQ(errorOf([&] { chart->SeriesCollection(1)->Trendlines()->Add({.Type = xlPower}); }),
              QStringLiteral("Não é possível ajustar uma linha de tendência de potência: há valores nulos ou negativos nos "
                             "dados (x = 20, y = %1).")
                  .arg(QString::fromUtf8(GetParam().shown)));
    // The refused Add must leave no half-made trendline in the collection.
    EXPECT_EQ(chart->SeriesCollection(1)->Trendlines()->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Trendline, PowerTrendline,
                         testing::Values(BadValue{"Zero", 0.0, "0"}, BadValue{"Negative", -3.0, "-3"}),
                         [](const testing::TestParamInfo<BadValue>& row) { return std::string(row.param.name); });

// The points lie exactly on y = 200 · x^-0.5: 200 / 10 = 20, 200 / 20 = 10 and 200 / 40 = 5. The
// label therefore shows a = 200, b = -0,5 and R² = 1, with a decimal comma.
TEST(Trendline, ItsLabelShowsTheFitUntilATextIsWritten)
{
    auto app = withData({{100.0, 20.0}, {400.0, 10.0}, {1600.0, 5.0}});
    const auto chart = scatter(app);
    const auto trendline = chart->SeriesCollection(1)->Trendlines()->Add(
        {.Type = xlPower, .Forward = 0, .Backward = 0, .DisplayEquation = true, .DisplayRSquared = true});
    trendline->Select();
    EXPECT_TRUE(trendline->isSelected());
    EXPECT_NEAR(trendline->fit().b, -0.5, 1e-14);
    const auto label = trendline->DataLabel();
    EXPECT_EQ(label->text(), QStringLiteral("y = 200x-0,5\nR² = 1"));
    EXPECT_FALSE(label->Left().has_value());

    // Characters count from 1, so position 3 of "y = 200x" is the equals sign. Writing there
    // replaces that one character and makes the whole label the user's own text.
    const std::int16_t start = 3;
    label->Characters({.start = start, .Length = 1})->setText(QStringLiteral("*"));
    EXPECT_EQ(label->text(), QStringLiteral("y * 200x-0,5\nR² = 1"));
    EXPECT_TRUE(label->hasOwnText());

    // Neither the equation nor R² was requested, so this trendline has no label to return.
    // Trendlines are numbered from 1 in the order they were added.
    const auto bare = chart->SeriesCollection(1)->Trendlines()->Add({.Type = xlPower});
    EXPECT_THROW(bare->DataLabel(), ExportError);
    EXPECT_EQ(chart->SeriesCollection(1)->Trendlines(2), bare);
}

// The least a TextHolder needs, a plain string, so that labelPosition and Characters can be tested
// on chosen texts without a chart or a fit.
class LabelText : public TextHolder {
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }
    QString m_text;
};

struct LabelCase {
    const char* name;
    QString before;
    // Where the second line starts, counted from 1, or 1 when the text has no line break.
    std::int16_t position;
    QString after;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

// Nineteen characters long: the line break is then character 20 and the second line starts at 21.
const QString nineteen = QStringLiteral("y = 165,38x-0,31234");

class LabelSecondLine : public testing::TestWithParam<LabelCase> {};

// Finds the start of the second line with labelPosition, then overwrites one character there. Both
// steps count from 1, so the position passes between them unchanged.
TEST_P(LabelSecondLine, ItsFirstCharacterBecomesR)
{
    ASSERT_EQ(nineteen.size(), 19) << "the first row's second line starts at 21";
    const LabelCase& c = GetParam();
    auto label = std::make_shared<LabelText>();
    label->setText(c.before);
    const std::int16_t LabelPos = labelPosition(label->Characters()->Text());
    EXPECT_EQ(LabelPos, c.position);
    label->Characters({.start = LabelPos, .Length = 1})->setText(QStringLiteral("r"));
    EXPECT_EQ(label->text(), c.after);
}

// Only the first line break counts, so "a\nb\nc" gives 3. In "A\n" position 3 lies just past the
// end, and in an empty text so does position 1; writing there appends the r instead of failing.
INSTANTIATE_TEST_SUITE_P(
    TrendlineLabel, LabelSecondLine,
    testing::Values(
        LabelCase{"EquationThenRSquared", nineteen + u'\n' + QStringLiteral("R² = 0,8741"), 21,
                  nineteen + u'\n' + QStringLiteral("r² = 0,8741")},
        LabelCase{"OneLine", QStringLiteral("R² = 0,8741"), 1, QStringLiteral("r² = 0,8741")},
        LabelCase{"ThreeLines", QStringLiteral("a\nb\nc"), 3, QStringLiteral("a\nr\nc")},
        LabelCase{"EmptySecondLine", QStringLiteral("A\n"), 3, QStringLiteral("A\nr")},
        LabelCase{"EmptyText", QString(), 1, QStringLiteral("r")}),
    [](const testing::TestParamInfo<LabelCase>& row) { return std::string(row.param.name); });

// The break is character 40001, so the second line would start at 40002, more than the 32767 a
// 16-bit signed integer holds. It must throw instead of wrapping round to a negative position.
TEST(TrendlineLabel, APositionPastSixteenBitsIsRefused)
{
    EXPECT_THROW(labelPosition(QString(40000, u'x') + u'\n'), ExportError);
}

} // namespace
