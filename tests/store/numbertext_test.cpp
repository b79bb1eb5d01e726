// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a number as the grid shows it, made from the value's shortest digits in one
// conversion: the same characters as rounding the value to as many decimals as those
// digits have, the way the grid wrote numbers before (kept here as the reference).

#include "store/number.h"
#include "store/numbertext.h"
#include "support/qtprint.h"

#include <QLocale>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace {

/// Two conversions: the count of the shortest digits, then the value rounded to that many
/// decimals (plain digits from 1e-5 up to 1e15, the general form outside).
std::string reference(double value, char decimal)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char scientific[64];
    const auto s = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char* e = std::find(scientific, s.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), s.ptr, exponent);
    char out[64];
    std::to_chars_result r;
    if (exponent >= -5 && exponent < 15) {
        const auto digits = std::count_if(static_cast<const char*>(scientific), e, [](char c) { return c >= '0' && c <= '9'; });
        r = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed, std::max(0, int(digits) - 1 - exponent));
    } else {
        r = std::to_chars(out, out + sizeof out, value, std::chars_format::general);
    }
    std::string text(out, r.ptr);
    std::replace(text.begin(), text.end(), '.', decimal);
    return text;
}

std::string written(double value, char decimal)
{
    char out[store::NumberTextRoom];
    return std::string(out, store::writeNumber(value, decimal, out, sizeof out));
}

struct Shown {
    const char* row;
    double value;
    const char* comma; // the grid's text with a decimal comma
};

void PrintTo(const Shown& c, std::ostream* out) { *out << c.row; }

class NumberShown : public ::testing::TestWithParam<Shown> {};

TEST_P(NumberShown, AsTheGridShowedItBefore)
{
    const Shown& c = GetParam();
    EXPECT_EQ(written(c.value, ','), c.comma);
    EXPECT_EQ(written(c.value, ','), reference(c.value, ','));
    EXPECT_EQ(written(c.value, '.'), reference(c.value, '.'));
    // The cell's text through the grid's two ways: the locale, and its decimal point alone.
    const QString expected = QString::fromLatin1(c.comma);
    EXPECT_EQ(store::formatValue(QVariant(c.value), QLocale(QLocale::Portuguese, QLocale::Brazil)), expected);
    EXPECT_EQ(store::formatValue(QVariant(c.value), QChar(u',')), expected);
    EXPECT_EQ(store::formatValue(QVariant(c.value), QLocale(QLocale::English, QLocale::UnitedStates)),
              QString::fromStdString(reference(c.value, '.')));
}

INSTANTIATE_TEST_SUITE_P(
    Grid, NumberShown,
    ::testing::Values(Shown{"Decimal", 1234.5, "1234,5"}, Shown{"Tenth", 0.1, "0,1"},
                      Shown{"SumOfTenths", 0.1 + 0.2, "0,30000000000000004"}, Shown{"TieOfTwoDigits", 2.5, "2,5"},
                      Shown{"EighthExact", 0.125, "0,125"}, Shown{"Half", 0.5, "0,5"},
                      Shown{"IntegerValued", 100000.0, "100000"}, Shown{"Three", 3.0, "3"}, Shown{"Zero", 0.0, "0"},
                      Shown{"NegativeZero", -0.0, "-0"}, Shown{"Negative", -42.75, "-42,75"},
                      Shown{"NegativeInteger", -7.0, "-7"}, Shown{"SmallestPlain", 1e-5, "0,00001"},
                      Shown{"SmallPlain", 0.000123, "0,000123"}, Shown{"BelowPlain", 9.5e-6, "9,5e-06"},
                      Shown{"LargestPlainPower", 1e14, "100000000000000"},
                      Shown{"LargeWithDecimals", 123456789012345.6, "123456789012345,6"},
                      Shown{"LargeNearlyInteger", 99999999999999.98, "99999999999999,98"},
                      Shown{"FromExponentUp", 1e15, "1e+15"}, Shown{"Huge", 1.7976931348623157e308, "1,7976931348623157e+308"},
                      Shown{"Subnormal", 5e-324, "5e-324"}, Shown{"PowerOfTwo", 1099511627776.0, "1099511627776"},
                      Shown{"NegativePowerOfTwo", 0.0000152587890625, "0,0000152587890625"},
                      Shown{"SeventeenDigits", 0.10000000000000002, "0,10000000000000002"},
                      Shown{"ThirdOfTen", 10.0 / 3, "3,3333333333333335"}, Shown{"Area", 4523.17, "4523,17"},
                      Shown{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "nan"},
                      Shown{"Infinity", std::numeric_limits<double>::infinity(), "inf"},
                      Shown{"NegativeInfinity", -std::numeric_limits<double>::infinity(), "-inf"}),
    [](const ::testing::TestParamInfo<Shown>& row) { return std::string(row.param.row); });

// Beyond the table: doubles of every size the plain digits cover and around them, random
// digits and random bits, powers of two and their neighbours, all as before.
TEST(NumberShown, EveryKindOfDoubleAsBefore)
{
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> power(-8, 17);
    std::uniform_int_distribution<std::uint64_t> bits;
    const auto check = [](double v) {
        ASSERT_EQ(written(v, ','), reference(v, ',')) << std::to_string(v);
        ASSERT_EQ(written(-v, '.'), reference(-v, '.')) << std::to_string(v);
    };
    for (int i = 0; i < 200000; ++i) {
        check(std::pow(10.0, power(random)));
        // Few digits, as areas and flows are typed: 1 to 6 decimals of a number up to 10⁷.
        const double typed = double(bits(random) % 10'000'000'000'000ULL) / std::pow(10.0, double(bits(random) % 7));
        check(typed);
        double any = 0;
        const std::uint64_t b = (bits(random) & 0x800fffffffffffffULL) | ((1023ULL - 20 + bits(random) % 72) << 52);
        std::memcpy(&any, &b, sizeof any);
        check(any);
    }
    for (int e = -20; e <= 52; ++e) {
        const double p = std::ldexp(1.0, e);
        check(p);
        check(std::nextafter(p, 0.0));
        check(std::nextafter(p, 2 * p));
    }
}

} // namespace
