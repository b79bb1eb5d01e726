// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace series {

namespace {

constexpr double euler = 0.5772157; // the Euler–Mascheroni constant, to the digits the method uses
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// Skewness below which Pearson III's factor comes from the Cornish–Fisher expansion
// (its first neglected term is of order g⁴, below 1e-11 here): the gamma of shape
// 4/g² would need a series of ever more terms, and −2/g + (g/2)·G loses digits.
constexpr double smallSkew = 1e-3;

/// ln(1 + t) − t, without the cancellation near t = 0.
double log1pMinus(double t)
{
    if (std::fabs(t) >= 0.5)
        return std::log1p(t) - t;
    // −t²/2 + t³/3 − t⁴/4 + …
    double power = t * t, sum = 0;
    for (int n = 2; n < 200; ++n) {
        const double term = (n % 2 == 0 ? -power : power) / n;
        sum += term;
        if (std::fabs(term) <= epsilon * std::fabs(sum))
            break;
        power *= t;
    }
    return sum;
}

/// lgamma(a) − ((a − ½)·ln a − a + ½·ln 2π), by Stirling's series (a ≥ 15).
double stirlingError(double a)
{
    const double r = 1 / a, r2 = r * r;
    return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 * (1.0 / 1188 - r2 * 691.0 / 360360)))));
}

/// ln(x^a·e^(−x)/Γ(a)), the factor both gamma expansions share. For large a the terms
/// a·ln x, x and ln Γ(a) are each far larger than their sum, so it is computed as
/// a·(ln λ − λ + 1) + ½·ln(a/2π) − (Stirling's error) with λ = x/a.
double logGammaPrefactor(double a, double x)
{
    if (a < 15)
        return a * std::log(x) - x - std::lgamma(a);
    return a * log1pMinus((x - a) / a) + 0.5 * std::log(a / (2 * std::numbers::pi)) - stirlingError(a);
}

double gammaPrefactor(double a, double x)
{
    return std::exp(logGammaPrefactor(a, x));
}

/// The Cornish–Fisher expansion of the standardized variate of skewness g whose higher
/// cumulants are the gamma's (κ₄ = 1,5·g², κ₅ = 3·g³), to the terms of order g³.
double cornishFisher(double g, double z)
{
    const double z2 = z * z, z3 = z2 * z, z4 = z2 * z2;
    const double g2 = g * g, g3 = g2 * g;
    return z + g * (z2 - 1) / 6 + 1.5 * g2 * (z3 - 3 * z) / 24 - g2 * (2 * z3 - 5 * z) / 36
           + 3 * g3 * (z4 - 6 * z2 + 3) / 120 - 1.5 * g3 * (z4 - 5 * z2 + 2) / 24
           + g3 * (12 * z4 - 53 * z2 + 17) / 324;
}

/// P(a, x) by its series γ(a, x) = x^a·e^(−x)·Σ xⁿ/(a(a + 1)…(a + n)); for x < a + 1.
double gammaSeries(double a, double x)
{
    double term = 1 / a, sum = term;
    for (int n = 1; n < 10000000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * epsilon)
            break;
    }
    return sum * gammaPrefactor(a, x);
}

/// Q(a, x) by its continued fraction, evaluated by the modified Lentz method; for x ≥ a + 1.
double gammaFraction(double a, double x)
{
    constexpr double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 10000000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < epsilon)
            break;
    }
    return gammaPrefactor(a, x) * h;
}

/// x with P(a, x) = p, where q = 1 − p is given as well so that the upper tail is
/// solved on Q without losing digits: Newton's method inside a bracket that bisects
/// whenever a step would leave it.
double gammaQuantile(double a, double p, double q)
{
    // A shape or a probability that is not a number has no quantile; the search below
    // would never meet its end condition.
    if (!std::isfinite(a) || !(a > 0) || !(p >= 0 && p <= 1) || !(q >= 0 && q <= 1))
        return std::numeric_limits<double>::quiet_NaN();
    const bool upper = p > 0.5;
    // f increases with x in both forms.
    const auto f = [&](double x) { return upper ? q - gammaQ(a, x) : gammaP(a, x) - p; };
    // Wilson–Hilferty only as the starting point.
    const double z = normalQuantile(p);
    double x = a * std::pow(1 - 1 / (9 * a) + z / (3 * std::sqrt(a)), 3);
    if (!(x > 0))
        x = std::pow(p * std::tgamma(a + 1), 1 / a);
    if (!(x > 0) || !std::isfinite(x))
        x = a;
    double lo = 0, hi = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 400; ++i) {
        const double fx = f(x);
        if (fx == 0)
            return x;
        (fx < 0 ? lo : hi) = x;
        const double slope = gammaPrefactor(a, x) / x;
        double next = x - fx / slope;
        if (!(next > lo && next < hi) || !std::isfinite(next))
            next = std::isfinite(hi) ? (lo + hi) / 2 : 2 * x;
        if (std::fabs(next - x) <= 2 * epsilon * x)
            return next;
        x = next;
    }
    return x;
}

double weibullQ(double shape, double scale, double q)
{
    return scale * std::pow(-std::log1p(-q), 1 / shape);
}

bool allPositive(const std::vector<double>& x)
{
    return std::all_of(x.begin(), x.end(), [](double v) { return v > 0; });
}

std::vector<double> logs(const std::vector<double>& x, bool base10)
{
    std::vector<double> y;
    for (const double v : x)
        y.push_back(base10 ? std::log10(v) : std::log(v));
    return y;
}

double pearson3Cdf(double mean, double sd, double g, double x)
{
    if (std::fabs(g) < smallSkew) {
        // The expansion inverted: its slope in z is 1 + O(g), so the iteration contracts.
        const double y = (x - mean) / sd;
        double z = y;
        for (int i = 0; i < 100; ++i) {
            const double step = cornishFisher(g, z) - y;
            z -= step;
            if (std::fabs(step) <= epsilon * std::max(1.0, std::fabs(z)))
                break;
        }
        return normalCdf(z);
    }
    const double a = 4 / (g * g), beta = sd * g / 2, xi = mean - 2 * sd / g;
    const double y = (x - xi) / beta;
    if (y <= 0)
        return g > 0 ? 0 : 1;
    return g > 0 ? gammaP(a, y) : gammaQ(a, y);
}

} // namespace

double normalCdf(double z)
{
    return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}

double normalQuantile(double p)
{
    if (p == 0.5)
        return 0;
    const double q = 1 - p;
    const double tail = std::min(p, q);
    // A rough rational start (error below 5e-4), then Halley's method on Φ itself.
    const double t = std::sqrt(-2 * std::log(tail));
    double z = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) / (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
    if (p < 0.5)
        z = -z;
    for (int i = 0; i < 50; ++i) {
        // The tail's own probability: erfc keeps its digits where 1 − Φ would lose them.
        const double f = p < 0.5 ? 0.5 * std::erfc(-z / std::numbers::sqrt2) - p
                                 : q - 0.5 * std::erfc(z / std::numbers::sqrt2);
        const double density = std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
        const double r = f / density;
        const double step = r / (1 + z * r / 2);
        z -= step;
        if (std::fabs(step) <= epsilon * std::max(1.0, std::fabs(z)))
            break;
    }
    return z;
}

double gammaP(double a, double x)
{
    if (x <= 0)
        return 0;
    return x < a + 1 ? gammaSeries(a, x) : 1 - gammaFraction(a, x);
}

double gammaQ(double a, double x)
{
    if (x <= 0)
        return 1;
    return x < a + 1 ? 1 - gammaSeries(a, x) : gammaFraction(a, x);
}

double gammaQuantile(double a, double p)
{
    return gammaQuantile(a, p, 1 - p);
}

// X = ξ + β·G with G of shape a = 4/g² and scale 1, β = σ·g/2, ξ = μ − 2σ/g, so
// K = (x − μ)/σ = −2/g + (g/2)·G_p for g > 0; for g < 0 (β < 0) the lower tail of X is
// the upper tail of G: K = −2/g + (g/2)·G_(1−p).
double pearson3Factor(double g, double p)
{
    if (std::isnan(g) || std::isnan(p))
        return std::numeric_limits<double>::quiet_NaN();
    if (std::fabs(g) < smallSkew)
        return cornishFisher(g, normalQuantile(p));
    const double a = 4 / (g * g);
    const double G = g > 0 ? gammaQuantile(a, p, 1 - p) : gammaQuantile(a, 1 - p, p);
    return -2 / g + g / 2 * G;
}

Moments sampleMoments(const std::vector<double>& x)
{
    Moments m;
    m.n = x.size();
    if (m.n == 0)
        return m;
    double sum = 0;
    for (const double v : x)
        sum += v;
    m.mean = sum / double(m.n);
    if (m.n < 2)
        return m;
    double s2 = 0, s3 = 0;
    for (const double v : x) {
        const double d = v - m.mean;
        s2 += d * d;
        s3 += d * d * d;
    }
    const double n = double(m.n);
    m.sd = std::sqrt(s2 / (n - 1));
    if (m.n >= 3 && m.sd > 0)
        m.skew = n * s3 / ((n - 1) * (n - 2) * m.sd * m.sd * m.sd);
    return m;
}

const char* distributionKey(Distribution d)
{
    switch (d) {
    case Distribution::Gumbel: return "gumbel";
    case Distribution::Exponential: return "exponencial";
    case Distribution::LogNormal: return "lognormal";
    case Distribution::Pearson3: return "pearson3";
    case Distribution::LogPearson3: return "logpearson3";
    case Distribution::Gev: return "gev";
    }
    return "";
}

const char* distributionName(Distribution d)
{
    switch (d) {
    case Distribution::Gumbel: return "Gumbel";
    case Distribution::Exponential: return "Exponencial de dois parâmetros";
    case Distribution::LogNormal: return "Log-normal";
    case Distribution::Pearson3: return "Pearson tipo III";
    case Distribution::LogPearson3: return "Log-Pearson tipo III";
    case Distribution::Gev: return "GEV";
    }
    return "";
}

double Fit::quantile(double q) const
{
    switch (kind) {
    case Distribution::Gumbel: return p[0] - p[1] * std::log(-std::log(q));
    case Distribution::Exponential: return p[0] - p[1] * std::log1p(-q);
    case Distribution::LogNormal: return std::exp(p[0] + p[1] * normalQuantile(q));
    case Distribution::Pearson3: return p[0] + p[1] * pearson3Factor(p[2], q);
    case Distribution::LogPearson3: return std::pow(10.0, p[0] + p[1] * pearson3Factor(p[2], q));
    case Distribution::Gev: {
        const double k = p[2];
        if (k == 0)
            return p[0] - p[1] * std::log(-std::log(q));
        return p[0] + p[1] / k * (1 - std::pow(-std::log(q), k));
    }
    }
    return 0;
}

double Fit::cdf(double x) const
{
    switch (kind) {
    case Distribution::Gumbel: return std::exp(-std::exp(-(x - p[0]) / p[1]));
    case Distribution::Exponential: return x <= p[0] ? 0 : -std::expm1(-(x - p[0]) / p[1]);
    case Distribution::LogNormal: return x <= 0 ? 0 : normalCdf((std::log(x) - p[0]) / p[1]);
    case Distribution::Pearson3: return pearson3Cdf(p[0], p[1], p[2], x);
    case Distribution::LogPearson3: return x <= 0 ? 0 : pearson3Cdf(p[0], p[1], p[2], std::log10(x));
    case Distribution::Gev: {
        const double k = p[2];
        if (k == 0)
            return std::exp(-std::exp(-(x - p[0]) / p[1]));
        const double y = 1 - k * (x - p[0]) / p[1];
        if (y <= 0)
            return k > 0 ? 1 : 0;
        return std::exp(-std::pow(y, 1 / k));
    }
    }
    return 0;
}

double kolmogorovSmirnov(const Fit& fit, std::vector<double> sample)
{
    std::sort(sample.begin(), sample.end());
    const double n = double(sample.size());
    double d = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double F = fit.cdf(sample[i]);
        d = std::max({d, std::fabs(F - double(i + 1) / n), std::fabs(F - double(i) / n)});
    }
    return d;
}

Fit fitDistribution(Distribution d, const std::vector<double>& sample)
{
    Fit fit;
    fit.kind = d;
    const auto refuse = [&](const std::string& why) {
        fit.fitted = false;
        fit.reason = why;
        return fit;
    };
    const Moments m = sampleMoments(sample);
    if (m.n < 2)
        return refuse("são precisos ao menos 2 máximos anuais");
    if (!(m.sd > 0))
        return refuse("todos os máximos anuais são iguais: o desvio padrão é zero");
    const bool logarithmic = d == Distribution::LogNormal || d == Distribution::LogPearson3;
    if (logarithmic && !allPositive(sample))
        return refuse("há máximo anual igual a zero, cujo logaritmo não existe");
    const bool skewed = d == Distribution::Pearson3 || d == Distribution::LogPearson3 || d == Distribution::Gev;
    if (skewed && m.n < 3)
        return refuse("são precisos ao menos 3 máximos anuais para a assimetria");

    switch (d) {
    case Distribution::Gumbel: {
        // α = s·√6/π, u = x̄ − 0,5772157·α.
        const double alpha = m.sd * std::sqrt(6.0) / std::numbers::pi;
        fit.p = {m.mean - euler * alpha, alpha, 0};
        break;
    }
    case Distribution::Exponential:
        // β = s, ξ = x̄ − s; x_T = ξ + β·ln T.
        fit.p = {m.mean - m.sd, m.sd, 0};
        break;
    case Distribution::LogNormal: {
        // μ and σ (n − 1) of ln x; x_T = exp(μ + σ·z).
        const Moments l = sampleMoments(logs(sample, false));
        if (!(l.sd > 0))
            return refuse("os logaritmos dos máximos anuais são todos iguais");
        fit.p = {l.mean, l.sd, 0};
        break;
    }
    case Distribution::Pearson3:
        // x_T = x̄ + s·K(g, T).
        fit.p = {m.mean, m.sd, m.skew};
        break;
    case Distribution::LogPearson3: {
        // The same on y = log₁₀ x: x_T = 10^(ȳ + s_y·K(g_y, T)).
        const Moments l = sampleMoments(logs(sample, true));
        if (!(l.sd > 0))
            return refuse("os logaritmos dos máximos anuais são todos iguais");
        fit.p = {l.mean, l.sd, l.skew};
        break;
    }
    case Distribution::Gev: {
        // Unbiased probability-weighted moments of the ascending sample x₍₁₎ ≤ … ≤ x₍ₙ₎:
        // b₀ = x̄, b₁ = Σ (i − 1)/(n − 1)·x₍ᵢ₎/n, b₂ = Σ (i − 1)(i − 2)/((n − 1)(n − 2))·x₍ᵢ₎/n;
        // λ₁ = b₀, λ₂ = 2b₁ − b₀, λ₃ = 6b₂ − 6b₁ + b₀, τ₃ = λ₃/λ₂;
        // c = 2/(3 + τ₃) − ln 2/ln 3, k = 7,8590·c + 2,9554·c²,
        // α = λ₂·k/((1 − 2^(−k))·Γ(1 + k)), ξ = λ₁ − α·(1 − Γ(1 + k))/k.
        std::vector<double> x = sample;
        std::sort(x.begin(), x.end());
        const double n = double(x.size());
        double b0 = 0, b1 = 0, b2 = 0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const double i = double(j + 1);
            b0 += x[j];
            b1 += (i - 1) / (n - 1) * x[j];
            b2 += (i - 1) * (i - 2) / ((n - 1) * (n - 2)) * x[j];
        }
        b0 /= n;
        b1 /= n;
        b2 /= n;
        const double l1 = b0, l2 = 2 * b1 - b0, l3 = 6 * b2 - 6 * b1 + b0;
        if (!(l2 > 0))
            return refuse("o segundo momento-L da amostra não é positivo");
        const double t3 = l3 / l2;
        const double c = 2 / (3 + t3) - std::log(2.0) / std::log(3.0);
        const double k = 7.8590 * c + 2.9554 * c * c;
        if (!(k > -1))
            return refuse("a forma k da GEV fica abaixo de −1 (assimetria grande demais para o método)");
        if (k == 0) {
            const double alpha = l2 / std::log(2.0);
            fit.p = {l1 - euler * alpha, alpha, 0};
        } else {
            const double g1k = std::tgamma(1 + k);
            const double alpha = l2 * k / ((1 - std::pow(2.0, -k)) * g1k);
            fit.p = {l1 - alpha * (1 - g1k) / k, alpha, k};
        }
        break;
    }
    }
    for (std::size_t t = 0; t < returnPeriods.size(); ++t) {
        const double T = returnPeriods[t];
        fit.quantiles[t] = fit.quantile(1 - 1 / T);
        if (!std::isfinite(fit.quantiles[t]))
            return refuse("a vazão de " + std::to_string(returnPeriods[t]) + " anos não é um número finito");
    }
    for (const double v : fit.p)
        if (!std::isfinite(v))
            return refuse("os parâmetros não são números finitos");
    fit.ks = kolmogorovSmirnov(fit, sample);
    fit.fitted = true;
    return fit;
}

double WeibullFit::quantile(double q) const
{
    return weibullQ(shape, scale, q);
}

// The likelihood's equation for k, on y = x/max x so that no power overflows (it is the
// same equation: ln max x cancels): h(k) = Σ yᵏ·ln y/Σ yᵏ − 1/k − mean(ln y) = 0; h
// rises from −∞ to −mean(ln y) > 0, so bisection finds its one root. Then
// λ = max x·(mean yᵏ)^(1/k).
WeibullFit fitWeibull(const std::vector<double>& sample)
{
    WeibullFit fit;
    if (sample.size() < 2) {
        fit.reason = "são precisos ao menos 2 valores";
        return fit;
    }
    if (!allPositive(sample)) {
        fit.reason = "há valor igual a zero, em que a Weibull de dois parâmetros não se ajusta por máxima verossimilhança";
        return fit;
    }
    const double top = *std::max_element(sample.begin(), sample.end());
    std::vector<double> ly;
    double meanLog = 0;
    for (const double v : sample) {
        ly.push_back(std::log(v / top));
        meanLog += ly.back();
    }
    meanLog /= double(sample.size());
    if (!(meanLog < 0)) {
        fit.reason = "todos os valores são iguais";
        return fit;
    }
    const auto h = [&](double k) {
        double s0 = 0, s1 = 0;
        for (const double l : ly) {
            const double w = std::exp(k * l);
            s0 += w;
            s1 += w * l;
        }
        return s1 / s0 - 1 / k - meanLog;
    };
    double lo = 1, hi = 1;
    while (h(lo) > 0 && lo > 1e-300)
        lo /= 2;
    while (h(hi) < 0 && hi < 1e300)
        hi *= 2;
    for (int i = 0; i < 2000 && hi - lo > 2 * epsilon * hi; ++i) {
        const double mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi)
            break;
        (h(mid) < 0 ? lo : hi) = mid;
    }
    const double k = (lo + hi) / 2;
    double mean = 0;
    for (const double l : ly)
        mean += std::exp(k * l);
    mean /= double(ly.size());
    fit.shape = k;
    fit.scale = top * std::pow(mean, 1 / k);
    fit.fitted = std::isfinite(fit.shape) && std::isfinite(fit.scale) && fit.scale > 0;
    if (!fit.fitted)
        fit.reason = "o ajuste não convergiu";
    return fit;
}

} // namespace series
