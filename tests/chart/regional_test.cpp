// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/exporterror.h"
#include "chart/regional.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

using chart::Point;

namespace {

// Doubles as the station area with ln A = 1, so the log-space figures of the three-station set
// stay whole numbers and can be worked by hand.
const double e = std::numbers::e;

// Scales the allowed error by the size of the expected value, so one tolerance serves figures of
// very different magnitude. An expected value of 0 leaves no room at all: the "median" row, with 0
// and tolerance 0, asks for exactly zero.
void expectRelative(double actual, double expected, double tolerance, const std::string& what)
{
    // fabs keeps the bound positive for negative expectations: −2.015 at 1e-12 allows an error of
    // about 2e-12.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << what;
}

// One row of the quantile table: the value t below which a Student t variable with dof degrees of
// freedom falls with probability p.
struct Quantile {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    double p;
    double dof;
    double t;
    // Relative to t. The closed-form rows are held to 1e-13; near_normal gets 1e-6 because it
    // compares t at 1e7 degrees of freedom with the normal limit, which it approaches but does not
    // equal.
    double tolerance;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the struct's raw bytes.
void PrintTo(const Quantile& c, std::ostream* out) { *out << c.name; }

// The table's tests are registered as Quantiles/StudentT, so the plain TEST further down can use
// the name StudentT without a clash.
class StudentT : public testing::TestWithParam<Quantile> {};

TEST_P(StudentT, MatchesIndependentValues)
{
    const Quantile& c = GetParam();
    expectRelative(chart::studentTQuantile(c.p, c.dof), c.t, c.tolerance, c.name);
}

// One and two degrees of freedom have closed forms; the others come from the closed-form
// distribution sums for whole degrees of freedom, inverted separately.
INSTANTIATE_TEST_SUITE_P(
    Quantiles, StudentT,
    testing::Values(Quantile{"p95_df1", 0.95, 1, std::tan(std::numbers::pi * 0.45), 1e-13},
                    Quantile{"p975_df1", 0.975, 1, std::tan(std::numbers::pi * 0.475), 1e-13},
                    Quantile{"p95_df2", 0.95, 2, 0.9 / std::sqrt(2 * 0.95 * 0.05), 1e-13},
                    Quantile{"p90_df2", 0.90, 2, 0.8 / std::sqrt(2 * 0.90 * 0.10), 1e-13},
                    Quantile{"p95_df3", 0.95, 3, 2.353363434801821, 1e-12},
                    Quantile{"p95_df4", 0.95, 4, 2.1318467863266477, 1e-12},
                    Quantile{"p95_df5", 0.95, 5, 2.0150483733330224, 1e-12},
                    Quantile{"p90_df7", 0.90, 7, 1.414923927650508, 1e-12},
                    Quantile{"p975_df10", 0.975, 10, 2.228138851986274, 1e-12},
                    Quantile{"p95_df23", 0.95, 23, 1.7138715277470467, 1e-12},
                    Quantile{"p975_df30", 0.975, 30, 2.042272456301238, 1e-12},
                    Quantile{"lower_tail_df5", 0.05, 5, -2.0150483733330224, 1e-12},
                    Quantile{"median", 0.5, 9, 0, 0},
                    Quantile{"near_normal", 0.95, 1e7, 1.6448536269514722, 1e-6}),
    [](const testing::TestParamInfo<Quantile>& row) { return std::string(row.param.name); });

// The probability must lie strictly between 0 and 1, since the quantile is infinite at both ends,
// and the degrees of freedom must be above zero.
TEST(StudentT, RefusesArgumentsOutOfRange)
{
    EXPECT_THROW(chart::studentTQuantile(0, 3), std::domain_error);
    EXPECT_THROW(chart::studentTQuantile(1, 3), std::domain_error);
    EXPECT_THROW(chart::studentTQuantile(0.9, 0), std::domain_error);
    // NaN compares false with every bound, so a check written as p <= 0 || p >= 1 would let it
    // through; this row demands that it is caught too.
    EXPECT_THROW(chart::studentTQuantile(std::nan(""), 3), std::domain_error);
}

// Three stations on x = ln A = 0, 1, 2 with y = ln q = 0, 1, 3: by hand, x̄ = 1, Sxx = 2,
// b = 3/2, ln a = −1/6, residuals 1/6, −1/3, 1/6, s² = 1/6, h = 5/6, 1/3, 5/6,
// r = 1, −1, 1 and D = 5/2, 1/4, 5/2.
const std::vector<Point> three = {{1, 1}, {e, e}, {e * e, e * e * e}};

// Five stations on x = 1…5 with y = 2 − 0.4x + (0.1, −0.2, 0, 0.2, −0.1): the residuals
// are orthogonal to 1 and x, so a = e², b = −0.4, s² = 0.1/3, h = 0.6, 0.3, 0.2, 0.3, 0.6.
std::vector<Point> five()
{
    // Sums to zero, and so does its product with x: 0.1 − 0.4 + 0 + 0.8 − 0.5 = 0. That keeps the
    // fitted line on the noiseless one; its squares sum to 0.1, which over n − 2 = 3 gives s².
    // Changing one entry alone breaks every hand value derived from this set.
    const double noise[] = {0.1, -0.2, 0, 0.2, -0.1};
    std::vector<Point> points;
    // The index starts at 0 but x at 1, hence i + 1 in both coordinates.
    for (int i = 0; i < 5; ++i)
        points.push_back({std::exp(i + 1.0), std::exp(2 - 0.4 * (i + 1) + noise[i])});
    return points;
}

// One site estimate with its hand-worked answers: the stations to fit, the site's area and
// confidence, the expected curve (a, b, s), then the expected estimate.
struct Site {
    const char* name;
    std::vector<Point> stations;
    double area;
    // Two-sided coverage of the interval, so the t quantile is taken at (1 + confidence)/2: 0.90
    // needs p = 0.95, 0.95 needs 0.975 and 0.80 needs 0.90.
    double confidence;
    double a, b, s;
    // The curve's value a·A^b at the site. For three_inside, ln A = 1 gives −1/6 + 3/2 = 4/3,
    // hence exp(4/3).
    double q;
    double factor; ///< exp(t·s·√(1 + 1/n + (ln A₀ − x̄)²/Sxx)) from the hand values
    // True when the area lies outside the stations' range. An area equal to the smallest station's
    // still counts as inside, as three_on_smallest_area shows.
    bool extrapolation;
};

void PrintTo(const Site& c, std::ostream* out) { *out << c.name; }

class SiteEstimate : public testing::TestWithParam<Site> {};

// Checks the fit before the estimate, so a wrong a, b or s is reported as such and not just as a
// wrong interval further on.
TEST_P(SiteEstimate, GivesTheHandComputedInterval)
{
    const Site& c = GetParam();
    const chart::RegionalCurve curve = chart::fitRegional(c.stations);
    expectRelative(curve.fit.a, c.a, 1e-13, "a");
    expectRelative(curve.fit.b, c.b, 1e-13, "b");
    // Stops the test here when s is absent, because the next line dereferences it.
    ASSERT_TRUE(curve.s.has_value());
    expectRelative(*curve.s, c.s, 1e-13, "s");

    const chart::SiteEstimate site = chart::estimateAtSite(curve, c.area, c.confidence);
    expectRelative(site.q, c.q, 1e-13, "q");
    // Specific discharge in l/s.km² times an area in km² gives l/s; the division by 1000 turns it
    // into m³/s.
    expectRelative(site.Q, c.q * c.area / 1000, 1e-13, "Q");
    ASSERT_TRUE(site.qLow && site.qHigh && site.QLow && site.QHigh);
    // The interval is symmetric in ln q, so on the plain scale its ends are q divided and
    // multiplied by one factor, not q plus or minus a margin.
    expectRelative(*site.qLow, c.q / c.factor, 1e-12, "q_inf");
    expectRelative(*site.qHigh, c.q * c.factor, 1e-12, "q_sup");
    // The area is taken as exact, so the interval of Q has the same factor as that of q.
    expectRelative(*site.QLow, site.Q / c.factor, 1e-12, "Q_inf");
    expectRelative(*site.QHigh, site.Q * c.factor, 1e-12, "Q_sup");
    EXPECT_EQ(site.extrapolation, c.extrapolation);
}

// The three-station set leaves n − 2 = 1 degree of freedom, where the t quantile is tan(π(p −
// 1/2)); 0.45 is 0.95 − 0.5.
const double t95df1 = std::tan(std::numbers::pi * 0.45);
const double t975df1 = std::tan(std::numbers::pi * 0.475);
const double s3 = std::sqrt(1.0 / 6);
const double s5 = std::sqrt(0.1 / 3);

// The radicands follow 1 + 1/n + (ln A₀ − x̄)²/Sxx. With three stations the first two terms give
// 4/3; A₀ = 1 adds (0 − 1)²/2 = 0.5 and A₀ = e³ adds (3 − 1)²/2 = 2. With five they give 1.2, and
// A₀ = e⁸ adds (8 − 3)²/10 = 2.5. The five-station rows use t for 3 degrees of freedom.
INSTANTIATE_TEST_SUITE_P(
    HandComputed, SiteEstimate,
    testing::Values(
        Site{"three_inside", three, e, 0.90, std::exp(-1.0 / 6), 1.5, s3, std::exp(4.0 / 3),
             std::exp(t95df1 * s3 * std::sqrt(4.0 / 3)), false},
        Site{"three_inside_95", three, e, 0.95, std::exp(-1.0 / 6), 1.5, s3, std::exp(4.0 / 3),
             std::exp(t975df1 * s3 * std::sqrt(4.0 / 3)), false},
        Site{"three_on_smallest_area", three, 1, 0.90, std::exp(-1.0 / 6), 1.5, s3, std::exp(-1.0 / 6),
             std::exp(t95df1 * s3 * std::sqrt(4.0 / 3 + 0.5)), false},
        Site{"three_above_range", three, e * e * e, 0.90, std::exp(-1.0 / 6), 1.5, s3, std::exp(13.0 / 3),
             std::exp(t95df1 * s3 * std::sqrt(4.0 / 3 + 2)), true},
        Site{"three_below_range", three, 0.5, 0.90, std::exp(-1.0 / 6), 1.5, s3, std::exp(-1.0 / 6) * std::pow(0.5, 1.5),
             std::exp(t95df1 * s3 * std::sqrt(4.0 / 3 + std::pow(std::log(0.5) - 1, 2) / 2)), true},
        Site{"five_centre", five(), std::exp(3.0), 0.90, e * e, -0.4, s5, std::exp(2 - 1.2),
             std::exp(2.353363434801821 * s5 * std::sqrt(1.2)), false},
        Site{"five_centre_80", five(), std::exp(3.0), 0.80, e * e, -0.4, s5, std::exp(2 - 1.2),
             std::exp(1.6377443536962097 * s5 * std::sqrt(1.2)), false},
        Site{"five_far_above", five(), std::exp(8.0), 0.90, e * e, -0.4, s5, std::exp(2 - 3.2),
             std::exp(2.353363434801821 * s5 * std::sqrt(1.2 + 25.0 / 10)), true}),
    [](const testing::TestParamInfo<Site>& row) { return std::string(row.param.name); });

// Areas at the ends of the doubles' range: a figure that would not be a finite number
// above zero is refused with the reason, never handed on as inf or 0.
struct FarSite {
    const char* name;
    std::vector<Point> stations;
    double area;
    const char* refused; // the figure named; null: a finite estimate
};

void PrintTo(const FarSite& c, std::ostream* out) { *out << c.name; }

class FarSiteEstimate : public testing::TestWithParam<FarSite> {};

// Takes one of two paths by the row: either every figure present must be finite and positive, or
// the estimate must throw and name the figure that failed.
TEST_P(FarSiteEstimate, IsFiniteOrRefused)
{
    const FarSite& c = GetParam();
    const chart::RegionalCurve curve = chart::fitRegional(c.stations);
    if (!c.refused) {
        const chart::SiteEstimate site = chart::estimateAtSite(curve, c.area, 0.90);
        // An absent interval bound is replaced by 1, which passes, so this loop judges the bounds
        // that exist without demanding that they do.
        for (const double v : {site.q, site.Q, site.qLow.value_or(1), site.qHigh.value_or(1), site.QLow.value_or(1),
                               site.QHigh.value_or(1)})
            EXPECT_TRUE(std::isfinite(v) && v > 0) << v;
        return;
    }
    try {
        const chart::SiteEstimate site = chart::estimateAtSite(curve, c.area, 0.90);
        // Reached only when nothing was thrown; the figures are printed to show what slipped out
        // in place of the refusal.
        ADD_FAILURE() << "q = " << site.q << ", Q = " << site.Q;
    } catch (const chart::ExportError& refusal) {
        // Compares the whole message, so the wording and the figure named in it are both pinned:
        // the row fails if, say, Q is blamed where q was the first to overflow.
        EXPECT_EQ(refusal.message(), QStringLiteral("a área do local está longe demais das áreas dos postos: %1 não é um número "
                                              "finito com esta área.").arg(QString::fromUtf8(c.refused)));
    }
}

// q = 10000/A: every station, and any site, has Q = 10 m³/s.
const std::vector<Point> tenEverywhere = {{10, 1000}, {100, 100}, {1000, 10}};
// q = A: Q grows as A².
const std::vector<Point> rising = {{10, 10}, {100, 100}, {1000, 1000}};
// Around q = 10000/A, with scatter.
const std::vector<Point> scattered = {{10, 1100}, {100, 90}, {1000, 10.5}, {3000, 3.1}};

// Each refused row breaks a different figure. On q = 10000/A an area of 1e-320 needs q = 1e324,
// past the largest double, though Q would be 10. On q = A, 1e200 gives a finite q but Q = 1e397,
// and 1e-200 gives Q = 1e-403, which underflows to 0. For the scattered set q is near 1e294 and
// still fits, but the interval's far end does not. The last two rows reach q = 1e-296 and 1e304,
// both representable.
INSTANTIATE_TEST_SUITE_P(
    EndsOfTheRange, FarSiteEstimate,
    testing::Values(FarSite{"subnormalAreaOnAFallingCurve", tenEverywhere, 1e-320, "a vazão específica estimada (q)"},
                    FarSite{"hugeAreaOnARisingCurve", rising, 1e200, "a vazão estimada (Q)"},
                    FarSite{"tinyAreaOnARisingCurve", rising, 1e-200, "a vazão estimada (Q)"},
                    FarSite{"intervalPastTheRange", scattered, 1e-290, "o intervalo de previsão"},
                    FarSite{"farButFinite", tenEverywhere, 1e300, nullptr},
                    FarSite{"smallButFinite", tenEverywhere, 1e-300, nullptr}),
    [](const testing::TestParamInfo<FarSite>& row) { return std::string(row.param.name); });


struct FMedian {
    const char* name;
    // Denominator degrees of freedom; the numerator's are fixed at 2.
    double m;
    double median; ///< scipy.stats.f.median(2, m), scipy 1.10.1
};

void PrintTo(const FMedian& c, std::ostream* out) { *out << c.name; }

class FMedianTwo : public testing::TestWithParam<FMedian> {};

// Two separate checks: the value against the reference table, then the defining property that half
// of the distribution lies below the median.
TEST_P(FMedianTwo, MatchesScipyAndHalvesTheDistribution)
{
    const FMedian& c = GetParam();
    // With 2 numerator degrees of freedom the median has the closed form (m/2)(2^(2/m) − 1), handy
    // for checking a row: m = 1 gives 0.5·3 = 1.5 and m = 4 gives 2(√2 − 1) = 0.828. It falls
    // towards ln 2 = 0.693 as m grows.
    const double median = chart::fMedianTwo(c.m);
    expectRelative(median, c.median, 1e-12, c.name);
    // P(F ≤ x) = I_{2x/(2x+m)}(1, m/2), through the incomplete beta of the t quantiles.
    EXPECT_NEAR(chart::incompleteBeta(2 * median / (2 * median + c.m), 1, c.m / 2), 0.5, 1e-13) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Scipy, FMedianTwo,
    testing::Values(FMedian{"m1", 1, 1.5000000000000009}, FMedian{"m2", 2, 1.0}, FMedian{"m3", 3, 0.8811015779522993},
                    FMedian{"m4", 4, 0.8284271247461902}, FMedian{"m5", 5, 0.7987697769322354},
                    FMedian{"m6", 6, 0.7797631496846195}, FMedian{"m7", 7, 0.7665477897156643},
                    FMedian{"m8", 8, 0.7568284600108843}, FMedian{"m23", 23, 0.7144625339209456},
                    FMedian{"m1000", 1000, 0.6936278556673516}),
    [](const testing::TestParamInfo<FMedian>& row) { return std::string(row.param.name); });

struct Threshold {
    const char* name;
    int n;
    double threshold;
};

void PrintTo(const Threshold& c, std::ostream* out) { *out << c.name; }

class InfluenceThreshold : public testing::TestWithParam<Threshold> {};

// For 3 to 9 stations the threshold is the F median with m = n − 2, so five stations share the
// value of row m3 above. From ten on it is 4/n, a drop from 0.767 at nine to 0.4 at ten.
TEST_P(InfluenceThreshold, IsTheFMedianBelowTenStationsAndFourOverNFromThen)
{
    const double threshold = chart::influenceThreshold(GetParam().n);
    // An infinite expectation would make the relative bound infinite too and accept any finite
    // threshold, so this case is compared for equality. Two stations leave no residual degrees of
    // freedom, and no D can exceed infinity.
    if (std::isinf(GetParam().threshold))
        EXPECT_EQ(threshold, GetParam().threshold);
    else
        expectRelative(threshold, GetParam().threshold, 1e-12, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, InfluenceThreshold,
    testing::Values(Threshold{"two", 2, std::numeric_limits<double>::infinity()}, Threshold{"three", 3, 1.5}, Threshold{"four", 4, 1.0}, Threshold{"five", 5, 0.8811015779522993},
                    Threshold{"nine", 9, 0.7665477897156643}, Threshold{"ten", 10, 0.4},
                    Threshold{"twentyfive", 25, 0.16}),
    [](const testing::TestParamInfo<Threshold>& row) { return std::string(row.param.name); });

// Guards the choice of threshold for small sets: a 4/n rule would flag this station, the F median
// does not.
TEST(StationDiagnostics, AnEndStationOfFiveBelowTheFMedianIsNotInfluential)
{
    // x = 1…5 with noise (0.13, −0.1, 0.1, −0.1, 0.05) on y = 2 − 0.4x: the first station's
    // D is 0.830, above 4/5 but below F₀.₅(2, 3) = 0.881.
    const double noise[] = {0.13, -0.1, 0.1, -0.1, 0.05};
    std::vector<Point> stations;
    for (int i = 0; i < 5; ++i)
        stations.push_back({std::exp(i + 1.0), std::exp(2 - 0.4 * (i + 1) + noise[i])});
    const auto table = chart::diagnoseStations(chart::fitRegional(stations), stations);
    ASSERT_EQ(table.size(), 5u);
    for (const auto& d : table) {
        ASSERT_TRUE(d.cook) << d.index;
        EXPECT_FALSE(d.influential) << d.index << ": D = " << *d.cook;
        // The table is sorted by residual, not by station, so the first station is found by its
        // index.
        if (d.index == 0) {
            EXPECT_GT(*d.cook, 0.8);
            EXPECT_LT(*d.cook, 0.8811);
        }
    }
}

// Leverage is 1/n + (x − x̄)²/Sxx, so an end station has 1/3 + 1/2 = 5/6. D is r²h/(2(1 − h)):
// (5/6)/(1/3) = 2.5 at the ends and (1/3)/(4/3) = 0.25 in the middle.
TEST(StationDiagnostics, ThreeStationsByHand)
{
    const chart::RegionalCurve curve = chart::fitRegional(three);
    const auto table = chart::diagnoseStations(curve, three);
    ASSERT_EQ(table.size(), 3u);
    // These arrays follow station order and are read through d.index; all three |r| equal 1, so
    // rounding may decide the order of the rows.
    const double leverage[] = {5.0 / 6, 1.0 / 3, 5.0 / 6};
    const double r[] = {1, -1, 1};
    const double cook[] = {2.5, 0.25, 2.5};
    for (const chart::StationDiagnostic& d : table) {
        const std::string at = "station " + std::to_string(d.index);
        EXPECT_NEAR(d.leverage, leverage[d.index], 1e-13) << at;
        ASSERT_TRUE(d.studentized && d.cook) << at;
        EXPECT_NEAR(*d.studentized, r[d.index], 1e-12) << at;
        EXPECT_NEAR(*d.cook, cook[d.index], 1e-11) << at;
        // With n stations |r| cannot exceed √(n − 2), which is 1 here.
        EXPECT_FALSE(d.discrepant) << at;
        EXPECT_EQ(d.influential, d.index != 1) << at; // D > F₀.₅(2, 1) = 3/2
    }
}

TEST(StationDiagnostics, FiveStationsSortedByStudentizedResidual)
{
    const auto stations = five();
    const auto table = chart::diagnoseStations(chart::fitRegional(stations), stations);
    ASSERT_EQ(table.size(), 5u);
    // |r| = 0.2/√(0.07/3) for the 2nd and 4th, √3/2 for the 1st and 5th, 0 for the 3rd.
    EXPECT_EQ(std::abs(table[0].index - 2), 1);
    EXPECT_EQ(std::abs(table[1].index - 2), 1);
    EXPECT_EQ(std::abs(table[2].index - 2), 2);
    EXPECT_EQ(std::abs(table[3].index - 2), 2);
    EXPECT_EQ(table[4].index, 2);
    EXPECT_NEAR(std::fabs(*table[0].studentized), 0.2 / std::sqrt(0.07 / 3), 1e-12);
    EXPECT_NEAR(std::fabs(*table[2].studentized), std::sqrt(3.0) / 2, 1e-12);
    // r²h/(2(1 − h)) with r² = 3/4 and h = 0.6, which is 0.5625.
    EXPECT_NEAR(*table[2].cook, 0.75 * 0.6 / 0.8, 1e-12);
    for (const auto& d : table)
        EXPECT_STREQ(chart::diagnosticMark(d), "") << d.index; // D < 4/5 and |r| < 2 throughout
}

TEST(StationDiagnostics, OneOddStationAmongExactOnesIsDiscrepantAndInfluential)
{
    // Nine stations exactly on ln q = 3 − 0.5 ln A and one 0.5 above it: the odd one's
    // studentized residual is exactly √(n − 2), and its D = 8h/(2(1 − h)) with
    // h = 1/10 + 0.25/82.5 passes 4/10.
    std::vector<Point> stations;
    // The station with i = 5 is raised by 0.5 and sits at index 4, which must come first in the
    // table.
    for (int i = 1; i <= 10; ++i)
        stations.push_back({std::exp(double(i)), std::exp(3 - 0.5 * i + (i == 5 ? 0.5 : 0))});
    const auto table = chart::diagnoseStations(chart::fitRegional(stations), stations);
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table[0].index, 4);
    EXPECT_NEAR(*table[0].studentized, std::sqrt(8.0), 1e-12);
    const double h = 0.1 + 0.25 / 82.5;
    // h is about 0.103, so D is about 0.46, over the 0.4 that applies to ten stations.
    EXPECT_NEAR(*table[0].cook, 8 * h / (2 * (1 - h)), 1e-12);
    EXPECT_STREQ(chart::diagnosticMark(table[0]), "discrepante e influente");
    // The odd station pulls the line off the other nine, so their residuals are not zero, yet none
    // may earn a mark.
    for (std::size_t k = 1; k < table.size(); ++k)
        EXPECT_STREQ(chart::diagnosticMark(table[k]), "") << table[k].index;
}

// A line through two points leaves n − 2 = 0 degrees of freedom, so there is no s and nothing to
// build an interval from; the estimate itself still stands.
TEST(RegionalCurve, TwoStationsGiveAnEstimateWithoutInterval)
{
    const std::vector<Point> two = {{10, 50}, {1000, 5}};
    const chart::RegionalCurve curve = chart::fitRegional(two);
    EXPECT_EQ(curve.n, 2);
    EXPECT_FALSE(curve.s.has_value());
    const chart::SiteEstimate site = chart::estimateAtSite(curve, 100, 0.9);
    // 100 is midway between 10 and 1000 on a log scale, so q is the geometric mean of the two
    // discharges, √250 ≈ 15.8.
    expectRelative(site.q, std::sqrt(50.0 * 5.0), 1e-13, "q");
    EXPECT_FALSE(site.qLow || site.qHigh || site.QLow || site.QHigh);
    for (const auto& d : chart::diagnoseStations(curve, two)) {
        // Each station fixes its end of the line, so its leverage is 1 and 1 − h, the divisor of
        // both r and D, vanishes.
        EXPECT_NEAR(d.leverage, 1, 1e-13);
        EXPECT_FALSE(d.studentized || d.cook || d.discrepant || d.influential);
    }
}

TEST(RegionalCurve, UsesOnlyStationsTheTrendlinePlots)
{
    const double missing = std::nan("");
    const std::vector<Point> stations = {{missing, 3}, {1, 1}, {5, 0}, {e, e}, {0, 4}, {e * e, e * e * e}, {7, missing}};
    const chart::RegionalCurve curve = chart::fitRegional(stations);
    // Indices refer to the list as given, not to the filtered one. The stations with a zero or NaN
    // coordinate are passed over, as they have no logarithm to fit.
    EXPECT_EQ(curve.used, (std::vector<int>{1, 3, 5}));
    expectRelative(curve.fit.b, 1.5, 1e-13, "b");
    EXPECT_EQ(curve.minArea, 1);
    // Exact equality: the range must hold the stations' own areas, as a trip through ln and exp
    // could shift the last digit and turn an edge station into an extrapolation.
    EXPECT_EQ(curve.maxArea, e * e);
}

// Discharge halves with each decade of area, so the residuals are nothing but rounding. Dividing
// that rounding by an s of the same size could give an end station a D above 1.5, and such noise
// must not raise a flag.
TEST(RegionalCurve, ExactLineHasAZeroWidthIntervalAndNoFlags)
{
    const std::vector<Point> stations = {{10, 20}, {100, 10}, {1000, 5}};
    const chart::RegionalCurve curve = chart::fitRegional(stations);
    const chart::SiteEstimate site = chart::estimateAtSite(curve, 300, 0.9);
    expectRelative(*site.qLow, site.q, 1e-12, "q_inf");
    expectRelative(*site.qHigh, site.q, 1e-12, "q_sup");
    for (const auto& d : chart::diagnoseStations(curve, stations))
        EXPECT_STREQ(chart::diagnosticMark(d), "") << d.index;
}

// A line needs two usable stations with different areas. Equal areas give Sxx = 0, the slope's
// divisor, and in the last set the two zero discharges drop out first, leaving one station.
TEST(RegionalCurve, RefusesSetsWithoutALine)
{
    EXPECT_THROW(chart::fitRegional({}), chart::ExportError);
    EXPECT_THROW(chart::fitRegional({{10, 5}}), chart::ExportError);
    EXPECT_THROW(chart::fitRegional({{10, 5}, {10, 7}, {10, 9}}), chart::ExportError);
    EXPECT_THROW(chart::fitRegional({{10, 0}, {20, 0}, {30, 4}}), chart::ExportError);
}

} // namespace
