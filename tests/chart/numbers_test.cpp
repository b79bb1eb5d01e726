// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/exporterror.h"
#include "chart/numberformat.h"
#include "chart/powerfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using chart::generalNumber;
using chart::Point;

namespace {

// Checks how numbers are written and how power laws are fitted. generalNumber is tested against
// fixed texts and then against Qt's rounding over many generated values, while plainNumber is
// tested on the numbers used in messages. fitPower is compared with an exact law, with a separate
// long double calculation and with flat data, and its refusals are checked by their full text. The
// tables drive parameterised tests whose rows print as their names.
struct Shown {
    const char* name;
    double value;
    int width;
    const char* text;
};

void PrintTo(const Shown& c, std::ostream* out) { *out << c.name; }

class GeneralNumber : public testing::TestWithParam<Shown> {};

TEST_P(GeneralNumber, WritesWhatAPortugueseSpreadsheetShows)
{
    const Shown& c = GetParam();
    EXPECT_EQ(generalNumber(c.value, c.width).toStdString(), c.text) << c.value << " in " << c.width;
}

// In a trendline label (6 characters), then in a cell (11).
INSTANTIATE_TEST_SUITE_P(
    Numbers, GeneralNumber,
    testing::Values(
        Shown{"label_165_38123", 165.38123, 6, "165,38"},
        Shown{"label_minus_0_31234", -0.31234, 6, "-0,3123"},
        Shown{"label_0_87412", 0.87412, 6, "0,8741"},
        Shown{"label_2_5", 2.5, 6, "2,5"},
        Shown{"label_1", 1, 6, "1"},
        Shown{"label_0_99999987", 0.99999987, 6, "1"},
        Shown{"label_9_99996", 9.99996, 6, "10"},
        Shown{"label_0_0004", 0.0004, 6, "0,0004"},
        Shown{"label_0_00015", 0.00015, 6, "0,0002"},
        Shown{"label_0_00002", 0.00002, 6, "2E-05"},
        Shown{"label_0_0000345", 0.0000345, 6, "3E-05"},
        Shown{"label_0_0000096", 0.0000096, 6, "1E-05"},
        Shown{"label_12345_6", 12345.6, 6, "12346"},
        Shown{"label_123456_4", 123456.4, 6, "123456"},
        Shown{"label_999999_7", 999999.7, 6, "1E+06"},
        Shown{"label_1234567", 1234567, 6, "1E+06"},
        Shown{"label_minus_2", -2, 6, "-2"},
        Shown{"label_0", 0, 6, "0"},
        Shown{"cell_53_6123456789", 53.6123456789, 11, "53,61234568"},
        Shown{"cell_0_1_plus_0_2", 0.1 + 0.2, 11, "0,3"},
        Shown{"cell_12345678901", 12345678901.0, 11, "12345678901"},
        Shown{"cell_123456789012", 123456789012.0, 11, "1,23457E+11"},
        Shown{"cell_1234567890123", 1234567890123.0, 11, "1,23457E+12"},
        Shown{"cell_0_000123456789012", 0.000123456789012, 11, "0,000123457"},
        Shown{"cell_0_00001", 0.00001, 11, "1E-05"},
        Shown{"cell_0_000012345678", 0.000012345678, 11, "1,23457E-05"},
        Shown{"cell_1e100", 1e100, 11, "1E+100"},
        Shown{"cell_NaN", std::numeric_limits<double>::quiet_NaN(), 11, "#NÚM!"},
        // An exact tie at the sixteenth digit: the fifteen kept round half away from zero.
        Shown{"wide_tie_1234567890123445", 1234567890123445.0, 20, "1234567890123450"},
        Shown{"wide_tie_minus_1234567890123445", -1234567890123445.0, 20, "-1234567890123450"},
        Shown{"wide_1234567890123444", 1234567890123444.0, 20, "1234567890123440"},
        Shown{"wide_subnormal", 4.9406564584124654e-324, 21, "4,94065645841247E-324"},
        Shown{"wide_largest", 1.7976931348623157e308, 21, "1,79769313486232E+308"}),
    [](const testing::TestParamInfo<Shown>& row) { return std::string(row.param.name); });

/// The significant digits of a number as generalNumber wrote it, without the exponent.
std::string significantDigits(const QString& text)
{
    std::string digits;
    // Cuts off the exponent, then keeps digits only, which drops the sign and the comma. Zeros
    // before the first other digit are skipped: "0,000123457" gives "123457".
    for (const QChar c : text.left(text.indexOf(u'E') < 0 ? text.size() : text.indexOf(u'E')))
        if (c.isDigit() && !(digits.empty() && c == u'0'))
            digits += char(c.unicode());
    // One side may write 2,5 where the other pads to 2.50000000000000, so trailing zeros are
    // removed from both.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// Wide enough for all fifteen digits, the number shows the digits Qt rounds it to, over
// magnitudes from the subnormal to the largest (a deterministic spread of values).
TEST(GeneralNumberDigits, AreTheFifteenQtRoundsTo)
{
    // A xorshift generator with a fixed start, so every run tests the same values. The start must
    // not be zero, because the shifts and XORs would then yield zero for ever.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value;
        // The mask clears the sign bit and the lowest exponent bit. The exponent can then never be
        // all ones, which is the pattern of infinities and NaNs.
        const std::uint64_t bits = state & 0x7fefffffffffffffu; // finite, positive
        // Copies the bit pattern into the double; a conversion would give the integer's value
        // instead.
        std::memcpy(&value, &bits, sizeof value);
        // Random bit patterns are mostly extremely large or small. Every second round uses an
        // integer below 1e17 divided by a power of two up to 2^39, closer to everyday magnitudes.
        if (i % 2)
            value = std::ldexp(double(state % 100000000000000000u), -(i % 40)); // short decimals
        if (value == 0)
            continue;
        // One digit before the point and 14 after it make the fifteen significant digits. The
        // width of 21 passed below just holds the longest positive form: 16 characters of digits
        // and comma plus five such as E+308.
        QString qt = QString::number(value, 'e', 14);
        // Qt writes a lower-case e, which significantDigits does not look for, so the exponent is
        // cut off here.
        std::string expected = significantDigits(qt.left(qt.indexOf(u'e')));
        EXPECT_EQ(significantDigits(generalNumber(value, 21)), expected) << qt.toStdString();
    }
}

// The fit's fields are a, b and R², in that order. The exponent b directly follows the x with no
// sign of its own, and a very small a takes its own E form, as in 3E-05x1,5.
TEST(TrendlineLabel, WritesTheEquationAndRSquaredLines)
{
    const chart::PowerFit fit{165.38, -0.3123, 0.8741};
    EXPECT_EQ(chart::powerEquationText(fit), QStringLiteral("y = 165,38x-0,3123"));
    EXPECT_EQ(chart::rSquaredText(fit), QStringLiteral("R² = 0,8741"));
    EXPECT_EQ(chart::powerEquationText({0.00003, 1.5, 1}), QStringLiteral("y = 3E-05x1,5"));
}

// The tolerance is relative, one part in 10^12. The expected value must not be zero, since the
// bound would then be zero and even an exact match would fail.
void expectClose(double actual, long double expected, const char* what)
{
    EXPECT_LT(std::fabs((long double)actual - expected), 1e-12L * std::fabs(expected)) << what << ": " << actual;
}

// The areas run from 12.5 to 20000 and the points lie exactly on the law, apart from rounding, so
// the fit must return its two constants and an R² of 1.
TEST(PowerFit, RecoversAnExactPowerLaw)
{
    std::vector<Point> points;
    for (int k = 1; k <= 40; ++k) {
        const double x = 12.5 * k * k;
        points.push_back({x, 165.38 * std::pow(x, -0.3123)});
    }
    const chart::PowerFit fit = chart::fitPower(points);
    expectClose(fit.a, 165.38L, "a");
    expectClose(fit.b, -0.3123L, "b");
    expectClose(fit.rSquared, 1.0L, "R²");
}

TEST(PowerFit, AgreesWithTheTextbookSumsOnNoisyData)
{
    // Independent reference: the raw-sum formulas of the least-squares line in long double.
    std::vector<Point> points;
    unsigned seed = 12345;
    // Yields values from -0.5 up to but not including 0.5. Through exp(0.4 × noise) each flow is
    // scaled by a factor between about 0.82 and 1.22, so it stays positive and has a logarithm.
    const auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 10000) / 10000.0 - 0.5;
    };
    for (int k = 1; k <= 60; ++k) {
        const double x = 20.0 + 37.0 * k;
        points.push_back({x, 90.0 * std::pow(x, -0.25) * std::exp(0.4 * noise())});
    }
    // The raw-sum formulas subtract large, nearly equal products, which costs digits; the sums are
    // therefore kept in long double.
    long double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (const Point& p : points) {
        const long double lx = std::log((long double)p.x);
        const long double ly = std::log((long double)p.y);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
        syy += ly * ly;
    }
    const long double n = points.size();
    const long double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The line fitted is ln y = ln a + b · ln x, so its intercept has to go back through exp to
    // give a.
    const long double a = std::exp((sy - b * sx) / n);
    const long double r2 = (n * sxy - sx * sy) * (n * sxy - sx * sy) / ((n * sxx - sx * sx) * (n * syy - sy * sy));

    const chart::PowerFit fit = chart::fitPower(points);
    expectClose(fit.a, a, "a");
    expectClose(fit.b, b, "b");
    expectClose(fit.rSquared, r2, "R²");
    // Guards the test data itself: with an almost perfect fit, or almost none, the agreement above
    // would show little.
    EXPECT_GT(fit.rSquared, 0.1);
    EXPECT_LT(fit.rSquared, 0.99);
}

struct Unfit {
    const char* name;
    std::vector<Point> points;
    const char* message;
};

void PrintTo(const Unfit& c, std::ostream* out) { *out << c.name; }

class PowerFitRefuses : public testing::TestWithParam<Unfit> {};

// The whole message is compared, since it tells the user how many points there were or which value
// was at fault.
TEST_P(PowerFitRefuses, WhatAPowerLawCannotTake)
{
    try {
        chart::fitPower(GetParam().points);
        // Without this line, a fit that wrongly succeeded would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const chart::ExportError& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
}

// Points that share one area have no spread in ln x, so the slope would be a division by zero;
// three points at 52.4 are refused just like a single point. For zero or negative values the
// message gives the pair at fault, here the second point of each set.
INSTANTIATE_TEST_SUITE_P(
    PowerFit, PowerFitRefuses,
    testing::Values(
        Unfit{"NoPoints", {},
              "Não é possível ajustar uma linha de tendência: são precisos ao menos dois pontos com áreas diferentes (há 0)."},
        Unfit{"OnePoint", {{10, 2}},
              "Não é possível ajustar uma linha de tendência: são precisos ao menos dois pontos com áreas diferentes (há 1)."},
        Unfit{"OneArea", {{10, 2}, {10, 3}},
              "Não é possível ajustar uma linha de tendência: são precisos ao menos dois pontos com áreas diferentes (os 2 "
              "pontos têm todos a área 10)."},
        Unfit{"OneAreaWithDecimals", {{52.4, 2}, {52.4, 3}, {52.4, 4}},
              "Não é possível ajustar uma linha de tendência: são precisos ao menos dois pontos com áreas diferentes (os 3 "
              "pontos têm todos a área 52,4)."},
        Unfit{"ZeroFlow", {{10, 2}, {20, 0}},
              "Não é possível ajustar uma linha de tendência de potência: há valores nulos ou negativos nos dados "
              "(x = 20, y = 0)."},
        Unfit{"NegativeArea", {{10, 2}, {-20, 3}},
              "Não é possível ajustar uma linha de tendência de potência: há valores nulos ou negativos nos dados "
              "(x = -20, y = 3)."},
        // The message writes its numbers as the grid does, never with an exponent.
        Unfit{"TinyAreaInPlainDigits", {{10, 2}, {0.00001, -0.5}},
              "Não é possível ajustar uma linha de tendência de potência: há valores nulos ou negativos nos dados "
              "(x = 0,00001, y = -0,5)."},
        Unfit{"HugeAreaInPlainDigits", {{123456789012.5, 2}, {123456789012.5, 3}},
              "Não é possível ajustar uma linha de tendência: são precisos ao menos dois pontos com áreas diferentes (os 2 "
              "pontos têm todos a área 123456789012,5)."}),
    [](const testing::TestParamInfo<Unfit>& row) { return std::string(row.param.name); });

struct Plain {
    const char* name;
    double value;
    // How many significant digits to keep; 0 keeps the number's own digits, so 1234.5678 gives
    // 1234,5678 with 0 and 1234,57 with 6.
    int significant;
    const char* text;
};

void PrintTo(const Plain& c, std::ostream* out) { *out << c.name; }

class PlainNumber : public testing::TestWithParam<Plain> {};

TEST_P(PlainNumber, WritesNumbersInMessagesAsTheGridDoes)
{
    EXPECT_EQ(chart::plainNumber(GetParam().value, GetParam().significant).toStdString(), GetParam().text);
}

// Rounding never brings in an exponent: 1234567.8 to six digits is 1234570, and 99999.96 carries
// over to 100000. Digits lost to rounding leave no trailing decimals, so 95.00000000000001 to
// three digits is 95. At 1e20 and 1e-7 the text does take an exponent.
INSTANTIATE_TEST_SUITE_P(
    Messages, PlainNumber,
    testing::Values(Plain{"HundredThousand", 100000, 0, "100000"}, Plain{"Million", 1e6, 0, "1000000"},
                    Plain{"DecimalComma", 52.4, 0, "52,4"}, Plain{"Small", 0.00001, 0, "0,00001"},
                    Plain{"Negative", -0.3123, 0, "-0,3123"}, Plain{"ExactDigits", 1234.5678, 0, "1234,5678"},
                    Plain{"RoundedToSix", 1234.5678, 6, "1234,57"}, Plain{"RoundedLarge", 1234567.8, 6, "1234570"},
                    Plain{"RoundedSmall", 0.000123456789, 4, "0,0001235"}, Plain{"RoundedUp", 99999.96, 6, "100000"},
                    Plain{"PercentLevel", 95.00000000000001, 3, "95"}, Plain{"Zero", 0, 6, "0"},
                    Plain{"FarAbove", 1e20, 0, "1e+20"}, Plain{"FarBelow", 1e-7, 0, "1e-07"}),
    [](const testing::TestParamInfo<Plain>& row) { return std::string(row.param.name); });

// Every ln y is 0, so the line is flat: b = 0 and a = exp(0) = 1. With no spread in y the usual R²
// formula would be 0 / 0, and the expected answer is 1.
TEST(PowerFit, FlatDataFitsExactly)
{
    const chart::PowerFit fit = chart::fitPower({{10, 1}, {20, 1}, {40, 1}});
    EXPECT_EQ(fit.a, 1);
    EXPECT_DOUBLE_EQ(fit.b, 0);
    EXPECT_EQ(fit.rSquared, 1);
}

} // namespace
