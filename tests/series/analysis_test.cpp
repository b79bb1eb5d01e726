// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using series::Day;
using series::dayNumber;

namespace {

/// Every day from first to last (inclusive) with flow(day); none leaves the day empty.
series::StationSeries make(Day first, Day last, const std::function<std::optional<double>(Day)>& flow)
{
    series::StationSeries s;
    s.code = "1";
    for (Day d = first; d <= last; ++d)
        s.days.push_back({d, flow(d), 2, 1});
    return s;
}

series::AnalysisOptions calendarYears()
{
    series::AnalysisOptions options;
    options.yearStart = 1;
    return options;
}

bool told(const series::Analysis& a, const std::string& words)
{
    for (const std::string& n : a.notes)
        if (n.find(words) != std::string::npos)
            return true;
    return false;
}

// The year 1960/61 runs from 1 October 1960 to 30 September 1961.
TEST(HydrologicalYear, BeginsOnTheFirstDayOfItsMonth)
{
    const Day lastOfYear = dayNumber(1961, 9, 30), firstOfNext = dayNumber(1961, 10, 1);
    const auto s = make(dayNumber(1960, 10, 1), dayNumber(1962, 9, 30), [&](Day d) -> std::optional<double> {
        return d == lastOfYear ? 100 : d == firstOfNext ? 200 : 10;
    });
    const series::Analysis a = series::analyse(s);
    ASSERT_EQ(a.years.size(), 2u);
    EXPECT_EQ(series::yearLabel(a.years[0]), "1960/61");
    EXPECT_EQ(a.years[0].days, 365);
    EXPECT_EQ(*a.years[0].value, 100);
    EXPECT_EQ(a.years[0].valueDay, lastOfYear);
    EXPECT_EQ(series::yearLabel(a.years[1]), "1961/62");
    EXPECT_EQ(*a.years[1].value, 200);

    // Calendar years: 1960 holds only October to December, 1962 January to September.
    const series::Analysis calendar = series::analyse(s, calendarYears());
    ASSERT_EQ(calendar.years.size(), 3u);
    EXPECT_EQ(series::yearLabel(calendar.years[1]), "1961");
    EXPECT_FALSE(calendar.years[0].accepted);
    EXPECT_EQ(calendar.years[0].missing, 366 - 92);
    EXPECT_TRUE(calendar.years[1].accepted);
    EXPECT_EQ(calendar.maxima, std::vector<double>{200});
    // A year beginning in another month crosses into the next calendar year: 1999/00.
    series::HydroYear y;
    y.first = 1999;
    y.begin = dayNumber(1999, 4, 1);
    EXPECT_EQ(series::yearLabel(y), "1999/00");
}

struct ToleranceCase {
    std::string name;
    int missing;       // days left empty at the start of 2001/02 (365 days)
    double tolerance;
    bool takenBack;
    bool accepted;
};

class Tolerance : public testing::TestWithParam<ToleranceCase> {};

// A year is left out when more of its days are missing than the tolerance's share of them:
// 5 % of 365 is 18,25 days.
TEST_P(Tolerance, LeavesOutTheYearsWithMoreMissingDays)
{
    const ToleranceCase& c = GetParam();
    const Day begin = dayNumber(2001, 10, 1);
    const auto s = make(begin, dayNumber(2002, 9, 30), [&](Day d) -> std::optional<double> {
        if (d - begin < c.missing)
            return std::nullopt;
        return double(d - begin);
    });
    series::AnalysisOptions options;
    options.tolerance = c.tolerance;
    if (c.takenBack)
        options.takenBack = {2001};
    const series::Analysis a = series::analyse(s, options);
    ASSERT_EQ(a.years.size(), 1u);
    EXPECT_EQ(a.years[0].missing, c.missing);
    EXPECT_EQ(a.years[0].accepted, c.accepted);
    EXPECT_EQ(a.maxima.size(), c.accepted ? 1u : 0u);
    const std::string leftOut = "2001/02 deixado de fora: " + std::to_string(c.missing)
                                + (c.missing == 1 ? " dia" : " dias") + " sem dados de 365.";
    EXPECT_EQ(told(a, leftOut), !c.accepted);
    EXPECT_EQ(told(a, "mantido a pedido"), c.takenBack && c.missing > 0);
}

INSTANTIATE_TEST_SUITE_P(Days, Tolerance,
                         testing::Values(ToleranceCase{"dezoito_faltas", 18, 0.05, false, true},
                                         ToleranceCase{"dezenove_faltas", 19, 0.05, false, false},
                                         ToleranceCase{"tolerancia_zero_uma_falta", 1, 0.0, false, false},
                                         ToleranceCase{"tolerancia_dez_por_cento", 36, 0.10, false, true},
                                         ToleranceCase{"ano_mantido", 200, 0.05, true, true}),
                         [](const testing::TestParamInfo<ToleranceCase>& row) { return row.param.name; });

TEST(HydrologicalYear, AYearAbsentFromTheFileIsMissingWholeAndTold)
{
    // October 2001 to September 2002, then nothing until October 2003 to September 2004.
    auto s = make(dayNumber(2001, 10, 1), dayNumber(2002, 9, 30), [](Day) { return 5.0; });
    const auto later = make(dayNumber(2003, 10, 1), dayNumber(2004, 9, 30), [](Day) { return 6.0; });
    s.days.insert(s.days.end(), later.days.begin(), later.days.end());
    series::AnalysisOptions options;
    options.takenBack = {2002};
    const series::Analysis a = series::analyse(s, options);
    ASSERT_EQ(a.years.size(), 3u);
    EXPECT_EQ(a.years[1].missing, 365);
    EXPECT_FALSE(a.years[1].accepted);
    EXPECT_TRUE(told(a, "2002/03 sem dados"));
    EXPECT_TRUE(told(a, "O ano 2002/03 não pode ser mantido"));
    EXPECT_EQ(a.maxima, (std::vector<double>{5, 6}));
}

// Q₇: the smallest mean of 7 consecutive days inside the year; a window with a missing
// day is skipped, one reaching into the next year does not count.
TEST(LowFlows, SevenDayMinimumInsideTheYear)
{
    const auto s = make(dayNumber(2001, 1, 1), dayNumber(2002, 12, 31), [](Day d) -> std::optional<double> {
        const series::CivilDate c = series::civilDate(d);
        if (c.year == 2001 && c.month == 1 && c.day == 13)
            return std::nullopt; // breaks the week of 2 from 10 to 16 January
        if (c.year == 2001 && c.month == 1 && c.day >= 10 && c.day <= 16)
            return 2;
        if (c.year == 2001 && c.month == 6 && c.day <= 7)
            return 9;
        if ((c.year == 2001 && c.month == 12 && c.day >= 26) || (c.year == 2002 && c.month == 1 && c.day == 1))
            return 1;
        return 50;
    });
    const series::Analysis a = series::analyse(s);
    ASSERT_EQ(a.minimaYears.size(), 2u);
    EXPECT_EQ(series::yearLabel(a.minimaYears[0]), "2001");
    // 25 to 31 December: (50 + 6·1)/7 = 8, below the week of 9 in June.
    EXPECT_EQ(*a.minimaYears[0].value, 8);
    EXPECT_EQ(a.minimaYears[0].valueDay, dayNumber(2001, 12, 25));
    // 2002 begins with 1 January at 1 and six days at 50.
    EXPECT_EQ(*a.minimaYears[1].value, (1 + 6 * 50.0) / 7);
}

// Q₇,₁₀ log-normal with Q₇ = e, e², e³: μ = 2, σ = 1, so exp(2 + z₀,₁).
TEST(LowFlows, Q710LogNormalFromTheMomentsOfLn)
{
    const auto s = make(dayNumber(2001, 1, 1), dayNumber(2003, 12, 31),
                        [](Day d) { return std::exp(double(series::civilDate(d).year - 2000)); });
    const series::Analysis a = series::analyse(s);
    ASSERT_TRUE(a.q710LogNormal);
    EXPECT_NEAR(*a.q710LogNormal, std::exp(2 - 1.2815515655446004), 1e-14);
    ASSERT_TRUE(a.q710Weibull);
    EXPECT_TRUE(told(a, "são recomendados ao menos 10"));
}

// All days of the accepted years sorted down, the i-th with exceedance i/(N + 1): for
// days 1 … 365 of flow 1 … 365, Q₉₀ lies at 0,9·366 = 329,4, between 37 and 36.
TEST(DurationCurve, InterpolatesBetweenTheBracketingDays)
{
    const Day begin = dayNumber(2001, 1, 1);
    const auto s = make(begin, dayNumber(2001, 12, 31), [&](Day d) { return double(d - begin + 1); });
    const series::Analysis a = series::analyse(s, calendarYears());
    ASSERT_TRUE(a.q90 && a.q95 && a.qmlt);
    EXPECT_NEAR(*a.q90, 36.6, 1e-12);
    EXPECT_NEAR(*a.q95, 18.3, 1e-12);
    EXPECT_EQ(*a.qmlt, 183);
}

TEST(DurationCurve, LeavesOutTheDaysOfExcludedYears)
{
    const Day begin = dayNumber(2001, 1, 1);
    // 2002 has 100 missing days and flows of 1000 on the rest: it is left out.
    const auto s = make(begin, dayNumber(2002, 12, 31), [&](Day d) -> std::optional<double> {
        if (series::civilDate(d).year == 2002)
            return d - dayNumber(2002, 1, 1) < 100 ? std::nullopt : std::optional<double>(1000);
        return double(d - begin + 1);
    });
    const series::Analysis a = series::analyse(s, calendarYears());
    EXPECT_EQ(*a.qmlt, 183);
}

TEST(Choice, GumbelBelowSkewness15ElseTheExponential)
{
    const auto yearly = [](std::vector<double> maxima) {
        return make(dayNumber(2001, 1, 1), dayNumber(2000 + int(maxima.size()), 12, 31), [=](Day d) {
            const series::CivilDate c = series::civilDate(d);
            return c.month == 3 && c.day == 1 ? maxima[std::size_t(c.year - 2001)] : 0.5;
        });
    };
    const series::Analysis low = series::analyse(yearly({10, 12, 11, 13, 15, 9, 14, 12, 10, 16}), calendarYears());
    ASSERT_TRUE(low.chosen);
    EXPECT_EQ(*low.chosen, series::Distribution::Gumbel);
    EXPECT_NE(low.choiceReason.find("abaixo de 1,5"), std::string::npos) << low.choiceReason;
    const series::Analysis high = series::analyse(yearly({10, 11, 10, 12, 11, 10, 60, 11, 10, 12}), calendarYears());
    ASSERT_TRUE(high.chosen);
    EXPECT_GE(high.moments.skew, 1.5);
    EXPECT_EQ(*high.chosen, series::Distribution::Exponential);
}

// A year whose largest flow is zero: the logarithmic fits are refused in words, the
// others still given; nothing is NaN or infinite.
TEST(Refusals, AZeroMaximumIsToldAndTheOtherFitsStand)
{
    const auto s = make(dayNumber(2001, 1, 1), dayNumber(2004, 12, 31), [](Day d) {
        const int y = series::civilDate(d).year;
        return y == 2002 ? 0.0 : double(y - 2000) * 10;
    });
    const series::Analysis a = series::analyse(s, calendarYears());
    EXPECT_TRUE(told(a, "Log-normal não pode ser ajustada: há máximo anual igual a zero"));
    EXPECT_TRUE(told(a, "Log-Pearson tipo III não pode ser ajustada"));
    EXPECT_TRUE(told(a, "só 4 anos"));
    EXPECT_TRUE(told(a, "Há Q7 igual a zero"));
    EXPECT_FALSE(a.q710LogNormal);
    EXPECT_FALSE(a.q710Weibull);
    for (const series::Fit& f : a.fits) {
        if (!f.fitted)
            continue;
        for (const double q : f.quantiles)
            EXPECT_TRUE(std::isfinite(q)) << series::distributionKey(f.kind);
        EXPECT_TRUE(std::isfinite(f.ks));
    }
    EXPECT_TRUE(a.fit(series::Distribution::Gumbel)->fitted);
    for (const std::string& n : a.notes) {
        EXPECT_EQ(n.find("nan"), std::string::npos) << n;
        EXPECT_EQ(n.find("inf"), std::string::npos) << n;
    }
}

TEST(Refusals, NoAcceptedYearIsToldAndNothingIsFitted)
{
    const auto s = make(dayNumber(2001, 1, 1), dayNumber(2001, 3, 31), [](Day) { return 4.0; });
    const series::Analysis a = series::analyse(s);
    EXPECT_TRUE(a.maxima.empty());
    EXPECT_TRUE(told(a, "Nenhum ano hidrológico foi aceito"));
    EXPECT_FALSE(a.chosen);
    EXPECT_FALSE(a.qmlt);
    for (const series::Fit& f : a.fits)
        EXPECT_FALSE(f.fitted);
}

TEST(PortugueseNumber, PlainDigitsAndADecimalComma)
{
    EXPECT_EQ(series::portugueseNumber(2.4928693453906376, 4), "2,493");
    EXPECT_EQ(series::portugueseNumber(100000), "100000");
    EXPECT_EQ(series::portugueseNumber(0.0001), "0,0001");
    EXPECT_EQ(series::portugueseNumber(1.5), "1,5");
}

} // namespace
