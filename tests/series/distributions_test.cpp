// SPDX-License-Identifier: GPL-3.0-or-later
// The distributions on samples small enough to work out by hand: each expected value is
// the method's formula evaluated on a calculator, not a run of this code.
#include "series/distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using series::Distribution;

namespace {

// {1, 2, 3, 4, 10}: x̄ = 4, s = √12,5, g = 5·180/(4·3·s³) = 1,6970562748477143;
// ln x: μ = 1,0961277846683983, σ = 0,8520022798196809;
// b₀ = 4, b₁ = 3, b₂ = 2,5 → λ₁ = 4, λ₂ = 2, λ₃ = 1, τ₃ = 0,5.
const std::vector<double> skewed = {1, 2, 3, 4, 10};
// {0, 1, 2, 3, 4}: symmetric (g = 0), x̄ = 2, s = √2,5: Pearson III is the normal.
const std::vector<double> symmetric = {0, 1, 2, 3, 4};
// log₁₀ of {1, 10, …, 10000} is the symmetric sample: log-Pearson III is log-normal in base 10.
const std::vector<double> decades = {1, 10, 100, 1000, 10000};

struct QuantileCase {
    std::string name;
    Distribution kind;
    const std::vector<double>* sample;
    std::array<double, 9> expected; // T = 2, 5, 10, 25, 50, 100, 500, 1000, 10000
};

class QuantileTable : public testing::TestWithParam<QuantileCase> {};

TEST_P(QuantileTable, GivesTheHandComputedFlowForEveryReturnPeriod)
{
    const QuantileCase& c = GetParam();
    const series::Fit fit = series::fitDistribution(c.kind, *c.sample);
    ASSERT_TRUE(fit.fitted) << fit.reason;
    for (std::size_t t = 0; t < series::returnPeriods.size(); ++t)
        EXPECT_NEAR(fit.quantiles[t], c.expected[t], 1e-12 * std::fabs(c.expected[t]) + 1e-13)
            << "T = " << series::returnPeriods[t];
}

INSTANTIATE_TEST_SUITE_P(
    Distributions, QuantileTable,
    testing::Values(
        // α = s·√6/π, u = x̄ − 0,5772157·α, x_T = u − α·ln(−ln(1 − 1/T)).
        QuantileCase{"gumbel", Distribution::Gumbel, &skewed,
                     {3.4191673468049375, 6.543622808989923, 8.612284192796722, 11.226043335151624, 13.16507917991118,
                      15.089797488365127, 19.537527675965233, 21.44966807063648, 27.798317609229343}},
        // x_T = x̄ − s + s·ln T.
        QuantileCase{"exponencial", Distribution::Exponential, &skewed,
                     {2.91511145273863, 6.154688402971629, 8.605333761642997, 11.844910711875995, 14.295556070547363,
                      16.746201429218733, 22.436423738123096, 24.887069096794466, 33.0279367643702}},
        // x_T = exp(μ + σ·z) with z from the normal table.
        QuantileCase{"lognormal", Distribution::LogNormal, &skewed,
                     {2.9925557394776896, 6.129976978638527, 8.917473265089447, 13.299365251315434, 17.217503964625656,
                      21.71887019710319, 34.75516340154046, 41.63798096486886, 71.14629918828543}},
        // g = 0: x_T = x̄ + s·z.
        QuantileCase{"pearson3_simetrica", Distribution::Pearson3, &symmetric,
                     {2.0, 3.3307200126254903, 4.0263109430377515, 4.768077726544341, 5.247262149843079,
                      5.678278955929777, 6.550773284946498, 6.886086293262544, 7.880281374877209}},
        // g = 0 on log₁₀ x: x_T = 10^(2 + √2,5·z).
        QuantileCase{"logpearson3_simetrica", Distribution::LogPearson3, &decades,
                     {100.0, 2141.5095360200125, 10624.55974529853, 58624.3076211098, 176710.41623355498,
                      476737.1061478679, 3554457.165510944, 7692832.79827688, 75906920.87941773}},
        // c = 2/3,5 − ln 2/ln 3, k = 7,8590·c + 2,9554·c² = −0,45715651985590605,
        // α = 1,4985212485983543, ξ = 1,9135904757934807.
        QuantileCase{"gev", Distribution::Gev, &skewed,
                     {2.511511653520324, 5.142914391629757, 7.806049644586272, 12.781774117199443, 18.147190817862977,
                      25.483810705026226, 54.772907923026565, 75.72038189181364, 219.54504443831885}}),
    [](const testing::TestParamInfo<QuantileCase>& row) { return row.param.name; });

struct FactorCase {
    std::string name;
    double g;
    std::array<double, 9> expected;
};

class PearsonFactorTable : public testing::TestWithParam<FactorCase> {};

// For whole shapes a = 4/g² the gamma distribution is Erlang's, with the closed survival
// Q(a, x) = e^(−x)·Σ_{j<a} x^j/j!: the factors are K = −2/g + (g/2)·x for Q(a, x) = 1/T,
// solved by bisection on that closed form (g = 1 gives the textbook 3,02256 at T = 100;
// g = 2 is ln T − 1). For g < 0, K(−g, 1 − 1/T) = −K(g, 1/T).
TEST_P(PearsonFactorTable, IsTheExactGammaQuantile)
{
    const FactorCase& c = GetParam();
    for (std::size_t t = 0; t < series::returnPeriods.size(); ++t)
        EXPECT_NEAR(series::pearson3Factor(c.g, 1 - 1.0 / series::returnPeriods[t]), c.expected[t],
                    1e-11 * std::fabs(c.expected[t]) + 1e-12)
            << "T = " << series::returnPeriods[t];
}

INSTANTIATE_TEST_SUITE_P(
    Skewness, PearsonFactorTable,
    testing::Values(
        FactorCase{"g_1", 1.0,
                   {-0.16396962557455197, 0.7575228575757773, 1.3403915341279315, 2.042693903400867, 2.5420576912065904,
                    3.0225587574158084, 4.088020338090153, 4.531120389594035, 5.95690700031558}},
        FactorCase{"g_menos_1", -1.0,
                   {0.16396962557455197, 0.8516065969859579, 1.1276152185875437, 1.3658376546061732,
                    1.4918807704795194, 1.5883756568273075, 1.7406190252690614, 1.7857237931857874,
                    1.8841015524136346}},
        FactorCase{"g_raiz_2", std::sqrt(2.0),
                   {-0.22744302454828347, 0.7030821747555875, 1.336233946658254, 2.1303427738494665,
                    2.7109920339640565, 3.279810200809072, 4.569238529334346, 5.114795720325075, 6.898796251199799}},
        FactorCase{"g_menos_raiz_2", -std::sqrt(2.0),
                   {0.22744302454828347, 0.8312829987249605, 1.0381659677670758, 1.192484264411549, 1.2623983763783697,
                    1.309169498162605, 1.3685211300896118, 1.382109487728737, 1.4041661140952464}},
        FactorCase{"g_2", 2.0,
                   {-0.3068528194400548, 0.6094379124341001, 1.302585092994046, 2.218875824868201, 2.9120230054281455,
                    3.605170185988092, 5.214608098422191, 5.907755278982137, 8.210340371976184}},
        FactorCase{"g_menos_2", -2.0,
                   {0.3068528194400548, 0.7768564486857903, 0.8946394843421737, 0.9591780054797449, 0.9797972926824806,
                    0.9899496641464987, 0.9979979973293269, 0.9989994996664165, 0.9998999949996668}},
        FactorCase{"g_0", 0.0,
                   {0.0, 0.8416212335729143, 1.2815515655446004, 1.7506860712521692, 2.053748910631823,
                    2.3263478740408408, 2.878161739095476, 3.090232306167813, 3.7190164854556804}}),
    [](const testing::TestParamInfo<FactorCase>& row) { return row.param.name; });

TEST(Moments, SkewnessIsTheSampleFormulaWithNMinusOneAndNMinusTwo)
{
    const series::Moments m = series::sampleMoments(skewed);
    EXPECT_DOUBLE_EQ(m.mean, 4);
    EXPECT_DOUBLE_EQ(m.sd, std::sqrt(12.5));
    EXPECT_NEAR(m.skew, 1.6970562748477143, 1e-15);
}

TEST(NormalQuantile, InvertsTheDistributionFunctionInBothTails)
{
    for (const double p : {1e-12, 1e-6, 0.001, 0.1, 0.3, 0.5, 0.7, 0.9, 0.999, 1 - 1e-6})
        EXPECT_NEAR(series::normalCdf(series::normalQuantile(p)), p, 1e-13 * std::min(p, 1 - p)) << p;
    EXPECT_NEAR(series::normalQuantile(0.975), 1.959963984540054, 1e-15);
}

TEST(GammaQuantile, InvertsTheRegularizedIncompleteGamma)
{
    for (const double a : {0.05, 0.5, 1.0, 1.3888888888888888, 7.5, 400.0, 40000.0, 4e6})
        for (const double p : {1e-4, 0.01, 0.5, 0.99, 0.9999}) {
            const double x = series::gammaQuantile(a, p);
            const double back = p > 0.5 ? 1 - series::gammaQ(a, x) : series::gammaP(a, x);
            EXPECT_NEAR(back, p, 1e-11 * p) << "a = " << a << ", p = " << p;
        }
    // P(1, x) = 1 − e^(−x); P(2, x) = 1 − e^(−x)·(1 + x).
    EXPECT_NEAR(series::gammaP(2, 30), 1 - std::exp(-30.0) * 31, 1e-16);
    EXPECT_NEAR(series::gammaQ(2, 30), std::exp(-30.0) * 31, 1e-13 * std::exp(-30.0) * 31);
    EXPECT_NEAR(series::gammaP(1, 2), 1 - std::exp(-2.0), 1e-16);
}

// Below |g| = 0,001 the factor comes from the Cornish–Fisher expansion; on both sides of
// that boundary the two ways agree, and the expansion's K goes to the normal's z.
TEST(PearsonFactor, IsContinuousWhereTheExpansionTakesOver)
{
    for (const double sign : {1.0, -1.0})
        for (const int T : series::returnPeriods) {
            const double p = 1 - 1.0 / T;
            const double below = series::pearson3Factor(sign * 0.001 * (1 - 1e-12), p);
            const double above = series::pearson3Factor(sign * 0.001, p);
            EXPECT_NEAR(below, above, 1e-11 * std::max(1.0, std::fabs(above))) << sign << " T = " << T;
        }
    EXPECT_NEAR(series::pearson3Factor(1e-12, 0.99), series::normalQuantile(0.99), 1e-11);
}

// A skew that is not a number (the sums of a series whose flows overflow) has no factor,
// and neither a shape nor a probability that is not one has a quantile: each answers NaN
// at once, instead of searching for one.
TEST(PearsonFactor, NotANumberHasNoFactor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(series::pearson3Factor(nan, 0.99)));
    EXPECT_TRUE(std::isnan(series::pearson3Factor(0.5, nan)));
    EXPECT_TRUE(std::isnan(series::gammaQuantile(nan, 0.99)));
    EXPECT_TRUE(std::isnan(series::gammaQuantile(4.0, nan)));
    EXPECT_TRUE(std::isnan(series::gammaQuantile(std::numeric_limits<double>::infinity(), 0.5)));
}

TEST(PearsonFactor, DistributionFunctionInvertsTheQuantile)
{
    for (const double g : {-2.5, -0.3, -0.0004, 0.0, 0.0007, 0.2, 1.7, 4.0}) {
        series::Fit fit;
        fit.kind = Distribution::Pearson3;
        fit.p = {100, 20, g};
        for (const double q : {0.01, 0.5, 0.9, 0.999})
            EXPECT_NEAR(fit.cdf(fit.quantile(q)), q, 1e-10) << "g = " << g << ", q = " << q;
    }
}

struct KsCase {
    std::string name;
    Distribution kind;
    double expected;
};

class KsTable : public testing::TestWithParam<KsCase> {};

// The largest of |F(x₍ᵢ₎) − i/n| and |F(x₍ᵢ₎) − (i − 1)/n| over {1, 2, 3, 4, 10}.
TEST_P(KsTable, IsTheLargestStepDistance)
{
    const series::Fit fit = series::fitDistribution(GetParam().kind, skewed);
    ASSERT_TRUE(fit.fitted);
    EXPECT_NEAR(fit.ks, GetParam().expected, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(Distributions, KsTable,
                         testing::Values(KsCase{"gumbel", Distribution::Gumbel, 0.22962398708493814},
                                         // F(x₍₁₎ = 1) = 1 − e^(−(1 − ξ)/s) at ξ = 4 − s is below 1/5.
                                         KsCase{"exponencial", Distribution::Exponential, 0.16787944117144238}),
                         [](const testing::TestParamInfo<KsCase>& row) { return row.param.name; });

struct RefusalCase {
    std::string name;
    Distribution kind;
    std::vector<double> sample;
    std::string reason;
};

class RefusalTable : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTable, IsToldInPortugueseWithoutNumbersThatAreNot)
{
    const RefusalCase& c = GetParam();
    const series::Fit fit = series::fitDistribution(c.kind, c.sample);
    EXPECT_FALSE(fit.fitted);
    EXPECT_NE(fit.reason.find(c.reason), std::string::npos) << fit.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RefusalTable,
    testing::Values(RefusalCase{"lognormal_com_zero", Distribution::LogNormal, {0, 5, 7, 9}, "logaritmo"},
                    RefusalCase{"logpearson3_com_zero", Distribution::LogPearson3, {3, 0, 8, 9}, "logaritmo"},
                    RefusalCase{"gumbel_constante", Distribution::Gumbel, {4, 4, 4}, "iguais"},
                    RefusalCase{"pearson3_dois_anos", Distribution::Pearson3, {4, 6}, "ao menos 3"},
                    RefusalCase{"gev_um_ano", Distribution::Gev, {4}, "ao menos 2"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// The optimum of the likelihood: k = 2,635108786868718 and λ = 18,638318934309105 are the
// root of the score equation found by Brent's method outside this program; at the fit the
// two score equations hold, and scaling the sample scales λ and keeps k.
TEST(Weibull, MaximumLikelihoodWithLocationZero)
{
    const std::vector<double> x = {12.5, 20.1, 8.7, 15.3, 30.2, 11.0, 17.8};
    const series::WeibullFit fit = series::fitWeibull(x);
    ASSERT_TRUE(fit.fitted);
    EXPECT_NEAR(fit.shape, 2.635108786868718, 1e-12);
    EXPECT_NEAR(fit.scale, 18.638318934309105, 1e-11);
    EXPECT_NEAR(fit.quantile(0.1), 7.934541183724799, 1e-11);
    double s0 = 0, s1 = 0, meanLog = 0;
    for (const double v : x) {
        s0 += std::pow(v, fit.shape);
        s1 += std::pow(v, fit.shape) * std::log(v);
        meanLog += std::log(v) / double(x.size());
    }
    EXPECT_NEAR(s1 / s0 - 1 / fit.shape - meanLog, 0, 1e-14);
    EXPECT_NEAR(std::pow(fit.scale, fit.shape), s0 / double(x.size()), 1e-10 * s0);
    std::vector<double> scaled;
    for (const double v : x)
        scaled.push_back(v * 1000);
    const series::WeibullFit big = series::fitWeibull(scaled);
    EXPECT_NEAR(big.shape, fit.shape, 1e-12 * fit.shape);
    EXPECT_NEAR(big.scale, 1000 * fit.scale, 1e-9 * fit.scale);
    EXPECT_FALSE(series::fitWeibull({0, 3, 4}).fitted);
}

} // namespace
