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

using namespace chartwindow;

namespace {

/// The characters of the label drawn raised, in order.
QString raisedText(const QTextDocument& document)
{
    QString raised;
    // A fragment is a run of characters sharing one format, so its whole text is raised or none of
    // it is. The runs are joined with nothing between them, even across blocks, so an exponent
    // split over several fragments still compares as one string.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript)
                raised += it.fragment().text();
    return raised;
}

// One label in UTF-8 and the characters expected raised in it; an empty `raised` means that no
// character may be.
struct LabelCase {
    const char* text;
    const char* raised;
};

class LabelText : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelText, KeepsEveryCharacterAndRaisesOnlyThePowersExponent)
{
    const QString text = QString::fromUtf8(GetParam().text);
    QTextDocument document;
    writeTrendlineLabel(document, text);

    // The plain text joins the blocks with line feeds, so this one comparison covers both the
    // lines and the characters. Had `<b>x</b>` been read as markup, its tags would be missing
    // here.
    EXPECT_EQ(document.toPlainText(), text); // one line per line, the digits as written
    EXPECT_EQ(raisedText(document), QString::fromUtf8(GetParam().raised));
}

// What follows the x decides. In "y = 12x1,5E-05" it is the number 1,5E-05, raised whole with its
// exponent part; in "y = 2x + 1" it is " + 1", which is not a number, so nothing is raised.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelText,
    ::testing::Values(LabelCase{"y = 165,38x-0,3123\nr² = 0,8741", "-0,3123"},
                      LabelCase{"y = 3E-05x2\nr² = 1", "2"},
                      LabelCase{"y = 12x1,5E-05\nr² = 0,5", "1,5E-05"},
                      LabelCase{"r = 165,38x-0,3123", "-0,3123"},   // step 26 on a text without a line feed
                      LabelCase{"y = 2x + 1\nr² = 0,9", ""},        // not a power: nothing raised
                      LabelCase{"y = <b>x</b>  &amp;\n\nr² = 0", ""}, // markup is text, spaces and empty lines stay
                      LabelCase{"", ""}));

TEST(PowerCurve, RunsExactlyBetweenTheEndsOnTheFittedLine)
{
    const chart::PowerFit fit{165.38, -0.3123, 0.87};
    const auto curve = powerCurve(fit, 52.4, 19635.0, 256);

    // An assertion that stops the test, because front() and back() of an empty curve are
    // undefined.
    ASSERT_EQ(curve.size(), 256u);
    // The ends are compared exactly: taking a logarithm and its exponential back need not return
    // 19635 to the last bit.
    EXPECT_EQ(curve.front().x(), 52.4);
    EXPECT_EQ(curve.back().x(), 19635.0);
    for (std::size_t i = 0; i < curve.size(); ++i) {
        EXPECT_DOUBLE_EQ(curve[i].y(), 165.38 * std::pow(curve[i].x(), -0.3123)) << i;
        // 256 points leave 255 steps. The logarithm of 19635 / 52.4 is about 5.926, so neighbours
        // differ by about 0.0232 in log x, a factor near 1.0235.
        if (i > 0) { // evenly spaced on a log scale
            EXPECT_NEAR(std::log(curve[i].x() / curve[i - 1].x()), std::log(19635.0 / 52.4) / 255, 1e-12) << i;
        }
    }
}

// The range of the data first, then the scale expected for it.
struct ScaleCase {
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
    // Both ends carry a tick: 0 to 20000 by 5000 gives 4 steps and 5 ticks. The quotient is
    // rounded because 1.2 / 0.2 can fall just short of 6 in binary, and truncating would lose a
    // tick.
    EXPECT_EQ(scale.ticks(), int(std::lround((c.max - c.min) / c.step)) + 1);
    EXPECT_LE(scale.ticks(), 9);
}

// In the third row 1000 is already a multiple of 20, yet the axis runs on to 1020, while the low
// end stays at 900.
INSTANTIATE_TEST_SUITE_P(Scales, LinearScale,
                         ::testing::Values(ScaleCase{52.4, 19635, 0, 20000, 5000, 0},   // areas: from zero
                                           ScaleCase{10.1, 163.7, 0, 200, 50, 0},
                                           ScaleCase{900, 1000, 900, 1020, 20, 0},      // clear of zero
                                           ScaleCase{0.12, 0.87, 0, 1, 0.2, 1},
                                           ScaleCase{100, 100, 0, 120, 20, 0},          // one value
                                           ScaleCase{0, 0, 0, 1.2, 0.2, 1},
                                           ScaleCase{-10, -1, -10, 0, 2, 0}));           // negative: up to zero

TEST(LogScale, SpansWholeDecades)
{
    // The low end goes down to a power of ten and the high end up: 52.4 to 10, 19635 to 100000.
    // Ends already on a power stay, as 10 and 100 do, and the equal pair 7, 7 still gets a full
    // decade, 1 to 10. A minimum of 0.01 needs two decimals.
    const struct {
        double low, high, min, max;
        int decimals;
    } cases[] = {{52.4, 19635, 10, 100000, 0}, {10, 100, 10, 100, 0}, {0.05, 0.5, 0.01, 1, 2}, {7, 7, 1, 10, 0}};
    for (const auto& c : cases) {
        const AxisScale scale = logScale(c.low, c.high);
        EXPECT_DOUBLE_EQ(scale.min, c.min) << c.low;
        EXPECT_DOUBLE_EQ(scale.max, c.max) << c.high;
        EXPECT_EQ(scale.decimals, c.decimals) << c.low;
    }
}

TEST(SaveFormat, TheNamesSuffixDecidesElseTheTypeChosen)
{
    const QStringList all = saveFilters(true);
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(saveFilters(false), QStringList{all.front()}); // without a chart, the workbook only

    const struct {
        const char* name;
        int filter; // index in `all`
        bool withChart;
        SaveFormat format;
        const char* saved;
    } cases[] = {
        {"a.xlsx", 1, true, SaveFormat::Workbook, "a.xlsx"},
        {"a.PNG", 0, true, SaveFormat::Png, "a.PNG"},
        {"a.svg", 0, true, SaveFormat::Svg, "a.svg"},
        {"a", 3, true, SaveFormat::Pdf, "a.pdf"},
        {"a", 1, true, SaveFormat::Png, "a.png"},
        {"a.v2", 0, true, SaveFormat::Workbook, "a.v2.xlsx"},
        {"a.png", 0, false, SaveFormat::Workbook, "a.png.xlsx"}, // no chart to draw
    };
    for (const auto& c : cases) {
        QString name = QString::fromUtf8(c.name);
        // The call may also complete `name`, so the name is checked after it. "a.v2" has a suffix
        // that names no format, so ".xlsx" is added to it, whereas "a.PNG" is recognised despite
        // its capitals and kept as typed.
        EXPECT_EQ(saveFormatFor(name, all[c.filter], c.withChart), c.format) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.saved)) << c.name;
    }
}

} // namespace
