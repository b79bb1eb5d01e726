// SPDX-License-Identifier: GPL-3.0-or-later
// The window's plain calculations: the label as rich text, the sampled curve, the axis
// scales and the file type chosen for "Salvar como...".
#include "chart/window/curve.h"
#include "chart/window/labeltext.h"
#include "chart/window/saveformat.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace chartwindow;

namespace {

/// The characters of the label drawn raised, in order.
QString raisedText(const QTextDocument& document)
{
    // Walks the blocks (lines) and, within each, the fragments, which are runs of characters
    // sharing one format. The raised runs are joined without a separator, so a stray raised
    // character anywhere shows up as a mismatch.
    QString raised;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript)
                raised += it.fragment().text();
    return raised;
}

// One label text and the part of it that must be raised; an empty string means that nothing is.
struct LabelCase {
    const char* row;
    const char* text;
    const char* raised;
};

class LabelText : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelText, KeepsEveryCharacterAndRaisesOnlyThePowersExponent)
{
    const QString text = QString::fromUtf8(GetParam().text);
    QTextDocument document;
    writeTrendlineLabel(document, text);

    // toPlainText gives each block boundary back as a line feed. Text inserted as HTML would lose
    // its tags, entities and double spaces here, so equality also proves that markup is kept as
    // characters.
    EXPECT_EQ(document.toPlainText(), text); // one line per line, the digits as written
    EXPECT_EQ(raisedText(document), QString::fromUtf8(GetParam().raised));
}

// The labels carry no caret: the exponent starts right after the x and runs to the end of the
// line, with its sign, decimal comma and any E notation. In "2x + 1" a space follows the x, so the
// text is not read as a power.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelText,
    ::testing::Values(LabelCase{"NegativeExponent", "y = 165,38x-0,3123\nr² = 0,8741", "-0,3123"},
                      LabelCase{"WholeExponent", "y = 3E-05x2\nr² = 1", "2"},
                      LabelCase{"ExponentInScientificNotation", "y = 12x1,5E-05\nr² = 0,5", "1,5E-05"},
                      LabelCase{"WithoutALineFeed", "r = 165,38x-0,3123", "-0,3123"},   // step 26 on a text without a line feed
                      LabelCase{"NotAPower", "y = 2x + 1\nr² = 0,9", ""},        // not a power: nothing raised
                      LabelCase{"MarkupAndEmptyLines", "y = <b>x</b>  &amp;\n\nr² = 0", ""}, // markup is text, spaces and empty lines stay
                      LabelCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<LabelCase>& row) { return std::string(row.param.row); });

// The samples are spaced evenly in ln x, which suits a log axis, while each y must still lie on
// a·x^b.
TEST(PowerCurve, RunsExactlyBetweenTheEndsOnTheFittedLine)
{
    const chart::PowerFit fit{165.38, -0.3123, 0.87};
    const auto curve = powerCurve(fit, 52.4, 19635.0, 256);

    ASSERT_EQ(curve.size(), 256u);
    // Exact comparison at both ends: a bound computed back through ln and exp could miss the given
    // area by a rounding error and leave the curve just short of, or past, its end.
    EXPECT_EQ(curve.front().x(), 52.4);
    EXPECT_EQ(curve.back().x(), 19635.0);
    for (std::size_t i = 0; i < curve.size(); ++i) {
        EXPECT_DOUBLE_EQ(curve[i].y(), 165.38 * std::pow(curve[i].x(), -0.3123)) << i;
        if (i > 0) { // evenly spaced on a log scale
            // 256 points make 255 gaps, each ln(374.7)/255 ≈ 0.0232 wide.
            EXPECT_NEAR(std::log(curve[i].x() / curve[i - 1].x()), std::log(19635.0 / 52.4) / 255, 1e-12) << i;
        }
    }
}

// A data range and the axis expected for it; decimals is how many the tick labels need, as in 1
// for a step of 0.2.
struct ScaleCase {
    const char* row;
    double low, high;
    double min, max, step;
    int decimals;
};

class LinearScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(LinearScale, ChoosesBoundsAndUnitAsASpreadsheet)
{
    const ScaleCase c = GetParam();
    const AxisScale scale = linearScale(c.low, c.high);
    EXPECT_DOUBLE_EQ(scale.min, c.min);
    EXPECT_DOUBLE_EQ(scale.max, c.max);
    EXPECT_DOUBLE_EQ(scale.step, c.step);
    EXPECT_EQ(scale.decimals, c.decimals);
    // Both ends carry a tick, hence the + 1: 0 to 20000 by 5000 has five. Rounding matters because
    // a quotient such as 1.2/0.2 can fall just under 6 and would be cut to 5.
    EXPECT_EQ(scale.ticks(), int(std::lround((c.max - c.min) / c.step)) + 1);
    EXPECT_LE(scale.ticks(), 9);
}

// A top value that lies on a multiple of the step still gets room above it: 1000 leads to 1020 and
// 100 to 120. The lower end may stay on the data, as 900 and −10 do. Equal or zero data must still
// give an axis of some width, since a zero range would leave no step to divide by.
INSTANTIATE_TEST_SUITE_P(Scales, LinearScale,
                         ::testing::Values(ScaleCase{"Areas", 52.4, 19635, 0, 20000, 5000, 0},   // areas: from zero
                                           ScaleCase{"SpecificDischarges", 10.1, 163.7, 0, 200, 50, 0},
                                           ScaleCase{"ClearOfZero", 900, 1000, 900, 1020, 20, 0},      // clear of zero
                                           ScaleCase{"BelowOne", 0.12, 0.87, 0, 1, 0.2, 1},
                                           ScaleCase{"OneValue", 100, 100, 0, 120, 20, 0},          // one value
                                           ScaleCase{"OnlyZero", 0, 0, 0, 1.2, 0.2, 1},
                                           ScaleCase{"Negative", -10, -1, -10, 0, 2, 0}),           // negative: up to zero
                         [](const ::testing::TestParamInfo<ScaleCase>& row) { return std::string(row.param.row); });

struct LogCase {
    const char* row;
    double low, high, min, max;
    int decimals;
};

class LogScale : public ::testing::TestWithParam<LogCase> {};

// The lower end goes down and the upper end up to a power of ten: 52.4 to 10 and 19635 to 100000.
TEST_P(LogScale, SpansWholeDecades)
{
    const LogCase c = GetParam();
    const AxisScale scale = logScale(c.low, c.high);
    EXPECT_DOUBLE_EQ(scale.min, c.min);
    EXPECT_DOUBLE_EQ(scale.max, c.max);
    EXPECT_EQ(scale.decimals, c.decimals);
}

// Ends already on a power of ten stay put, so 10 to 100 is one decade and not three. A single
// value gets the decade around it, 7 giving 1 to 10, and a lower end of 0.01 needs two decimals.
INSTANTIATE_TEST_SUITE_P(Scales, LogScale,
                         ::testing::Values(LogCase{"Areas", 52.4, 19635, 10, 100000, 0}, LogCase{"OneDecade", 10, 100, 10, 100, 0},
                                           LogCase{"BelowOne", 0.05, 0.5, 0.01, 1, 2}, LogCase{"OneValue", 7, 7, 1, 10, 0}),
                         [](const ::testing::TestParamInfo<LogCase>& row) { return std::string(row.param.row); });

// The workbook type must stay first in the list: it is the one kept without a chart, and the index
// 0 in the cases below refers to it.
TEST(SaveFormat, TheWorkbookAloneIsOfferedWithoutAChart)
{
    const QStringList all = saveFilters(true);
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(saveFilters(false), QStringList{all.front()}); // without a chart, the workbook only
}

// What the user typed and chose in the dialog, then the format and the file name that must result.
struct SaveCase {
    const char* row;
    const char* name;
    int filter; // index in saveFilters(true)
    bool withChart;
    SaveFormat format;
    const char* saved;
};

class SaveFormatFor : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveFormatFor, TheNamesSuffixDecidesElseTheTypeChosen)
{
    const SaveCase& c = GetParam();
    const QStringList all = saveFilters(true);
    // Checked before the list is indexed with the row's filter.
    ASSERT_EQ(all.size(), 4);
    QString name = QString::fromUtf8(c.name);
    // The name is passed as a variable because the call may append a suffix to it; the next check
    // reads the changed text.
    EXPECT_EQ(saveFormatFor(name, all[c.filter], c.withChart), c.format);
    EXPECT_EQ(name, QString::fromUtf8(c.saved));
}

// A known suffix beats the chosen type, whatever its case, and the name is left as typed.
// Otherwise the type's suffix is appended: "a.v2" becomes "a.v2.xlsx", since "v2" names no format.
// Without a chart ".png" is not honoured either, so "a.png" is saved as the workbook "a.png.xlsx".
INSTANTIATE_TEST_SUITE_P(
    Names, SaveFormatFor,
    ::testing::Values(SaveCase{"WorkbookSuffixOverPngType", "a.xlsx", 1, true, SaveFormat::Workbook, "a.xlsx"},
                      SaveCase{"UpperCasePngSuffix", "a.PNG", 0, true, SaveFormat::Png, "a.PNG"},
                      SaveCase{"SvgSuffix", "a.svg", 0, true, SaveFormat::Svg, "a.svg"},
                      SaveCase{"PdfTypeAddsItsSuffix", "a", 3, true, SaveFormat::Pdf, "a.pdf"},
                      SaveCase{"PngTypeAddsItsSuffix", "a", 1, true, SaveFormat::Png, "a.png"},
                      SaveCase{"UnknownSuffixIsPartOfTheName", "a.v2", 0, true, SaveFormat::Workbook, "a.v2.xlsx"},
                      SaveCase{"NoChartToDraw", "a.png", 0, false, SaveFormat::Workbook, "a.png.xlsx"}), // no chart to draw
    [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.row); });

} // namespace
