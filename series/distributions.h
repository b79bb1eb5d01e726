// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace series {

/// The standard normal distribution function Φ(z).
double normalCdf(double z);

/// The standard normal quantile: z with Φ(z) = p, 0 < p < 1.
double normalQuantile(double p);

/// The regularized lower incomplete gamma P(a, x) = γ(a, x)/Γ(a), a > 0, x ≥ 0.
double gammaP(double a, double x);

/// Its complement Q(a, x) = 1 − P(a, x), computed directly where it is small.
double gammaQ(double a, double x);

/// x with P(a, x) = p for the gamma distribution of shape a and scale 1, 0 < p < 1.
double gammaQuantile(double a, double p);

/// Pearson type III frequency factor: the standardized variate (x − μ)/σ whose
/// non-exceedance probability is p for skewness g, from the exact gamma quantile
/// (the normal for g = 0).
double pearson3Factor(double g, double p);

/// Sample mean, standard deviation (n − 1) and skewness g = n·Σ(x − x̄)³/((n − 1)(n − 2)·s³).
struct Moments {
    std::size_t n = 0;
    double mean = 0;
    double sd = 0;   ///< 0 when n < 2
    double skew = 0; ///< 0 when n < 3 or sd = 0
};
Moments sampleMoments(const std::vector<double>& x);

enum class Distribution { Gumbel, Exponential, LogNormal, Pearson3, LogPearson3, Gev };
constexpr std::array<Distribution, 6> distributions = {Distribution::Gumbel,   Distribution::Exponential,
                                                       Distribution::LogNormal, Distribution::Pearson3,
                                                       Distribution::LogPearson3, Distribution::Gev};

/// The key the companion tool prints: gumbel, exponencial, lognormal, pearson3, logpearson3, gev.
const char* distributionKey(Distribution d);
/// The name a user reads: "Gumbel", "Exponencial de dois parâmetros", …
const char* distributionName(Distribution d);

constexpr std::array<int, 9> returnPeriods = {2, 5, 10, 25, 50, 100, 500, 1000, 10000};

/// A distribution fitted to a sample of annual maxima.
struct Fit {
    Distribution kind = Distribution::Gumbel;
    bool fitted = false;
    std::string reason; ///< in Portuguese, why it could not be fitted
    /// Parameters: Gumbel (u, α); exponential (ξ, β); log-normal (μ, σ of ln x);
    /// Pearson III (x̄, s, g); log-Pearson III (x̄, s, g of log₁₀ x); GEV (ξ, α, k).
    std::array<double, 3> p{};
    std::array<double, returnPeriods.size()> quantiles{}; ///< x_T for each return period
    double ks = 0; ///< Kolmogorov–Smirnov distance to the sample

    /// The value with non-exceedance probability q (0 < q < 1).
    double quantile(double q) const;
    /// The non-exceedance probability of x.
    double cdf(double x) const;
};

/// Fits d to the sample by the method of the analysis (moments, or L-moments for the
/// GEV), with x_T for every return period and the Kolmogorov–Smirnov distance.
Fit fitDistribution(Distribution d, const std::vector<double>& sample);

/// max over the sorted sample of |F(x₍ᵢ₎) − i/n| and |F(x₍ᵢ₎) − (i − 1)/n|.
double kolmogorovSmirnov(const Fit& fit, std::vector<double> sample);

/// The two-parameter Weibull (location 0) by maximum likelihood:
/// F(x) = 1 − exp(−(x/λ)^k).
struct WeibullFit {
    bool fitted = false;
    std::string reason;
    double shape = 0; ///< k
    double scale = 0; ///< λ
    double quantile(double q) const;
};
WeibullFit fitWeibull(const std::vector<double>& sample);

} // namespace series
