// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/regional.h"

#include "chart/exporterror.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

// The regional curve on the logarithms: x = ln A, y = ln q over the n stations with both
// values above zero, the least-squares line y = ln a + b·x (the trendline's own fit), its
// residuals eᵢ, s² = Σeᵢ²/(n−2), x̄ and Sxx = Σ(xᵢ−x̄)².
// - At a site of area A₀: q̂ = a·A₀ᵇ, Q̂ = q̂·A₀/1000, and the prediction interval at
//   confidence 1−α multiplies and divides both by exp(t₁₋α/₂,ₙ₋₂ · s · √(1 + 1/n + (ln A₀ − x̄)²/Sxx)).
// - For each station: leverage hᵢ = 1/n + (xᵢ−x̄)²/Sxx, studentized residual
//   rᵢ = eᵢ/(s·√(1−hᵢ)), Cook's distance Dᵢ = rᵢ²·hᵢ/(2(1−hᵢ)); |rᵢ| > 2 is discrepant and
//   Dᵢ > influenceThreshold(n) influential.

namespace chart {

namespace {

/// The continued fraction of I_x(a, b) (modified Lentz), converging for x < (a+1)/(a+b+2).
double betaFraction(double x, double a, double b)
{
    constexpr double tiny = 1e-300;
    constexpr double eps = 1e-16;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double num = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + num * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + num / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        h *= d * c;
        num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + num * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + num / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < eps)
            break;
    }
    return h;
}

/// P(T > t) for t ≥ 0.
double studentTail(double t, double dof)
{
    return 0.5 * incompleteBeta(dof / (dof + t * t), dof / 2, 0.5);
}

} // namespace

double incompleteBeta(double x, double a, double b)
{
    if (!(x >= 0 && x <= 1) || !(a > 0) || !(b > 0))
        throw std::domain_error("incompleteBeta: argument out of range");
    if (x == 0 || x == 1)
        return x;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x)
                                  + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2))
        return front * betaFraction(x, a, b) / a;
    return 1 - front * betaFraction(1 - x, b, a) / b;
}

double studentTQuantile(double p, double dof)
{
    if (!(p > 0 && p < 1) || !(dof >= 1))
        throw std::domain_error("studentTQuantile: argument out of range");
    if (p < 0.5)
        return -studentTQuantile(1 - p, dof);
    const double tail = 1 - p;
    if (tail == 0.5)
        return 0;
    // The tail falls as t grows: bracket the root, then halve the bracket until its ends
    // are neighbouring doubles.
    double lo = 0;
    double hi = 1;
    while (studentTail(hi, dof) > tail) {
        lo = hi;
        hi *= 2;
        if (!std::isfinite(hi))
            return hi;
    }
    for (int i = 0; i < 2000; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        (studentTail(mid, dof) > tail ? lo : hi) = mid;
    }
    return lo + (hi - lo) / 2;
}

double fMedianTwo(double m)
{
    if (!(m > 0))
        throw std::domain_error("fMedianTwo: argument out of range");
    // 2^(2/m) − 1 through expm1: for large m it is small and would lose its digits.
    return m / 2 * std::expm1(2 / m * std::numbers::ln2);
}

double influenceThreshold(int n)
{
    if (n < 3)
        return std::numeric_limits<double>::infinity(); // no Cook's distance without s
    return n < 10 ? fMedianTwo(n - 2) : 4.0 / n;
}

RegionalCurve fitRegional(const std::vector<Point>& stations)
{
    RegionalCurve curve;
    std::vector<Point> points;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const Point& p = stations[i];
        if (p.x > 0 && p.y > 0 && std::isfinite(p.x) && std::isfinite(p.y)) {
            curve.used.push_back(int(i));
            points.push_back(p);
        }
    }
    curve.fit = fitPower(points); // throws for fewer than two distinct areas
    curve.n = int(points.size());
    double mean = 0;
    for (const Point& p : points)
        mean += std::log(p.x);
    mean /= curve.n;
    curve.meanLnArea = mean;
    const double lnA = std::log(curve.fit.a);
    double sse = 0;
    double scale = 0;
    for (const Point& p : points) {
        const double dx = std::log(p.x) - mean;
        curve.sxx += dx * dx;
        const double e = std::log(p.y) - (lnA + curve.fit.b * std::log(p.x));
        sse += e * e;
        scale = std::max(scale, std::fabs(std::log(p.y)) + std::fabs(lnA) + std::fabs(curve.fit.b * std::log(p.x)));
    }
    if (curve.n >= 3) {
        // Stations on the line itself leave residuals of rounding alone: they are no
        // scatter, and studentized they would flag stations at random.
        const double s = std::sqrt(sse / (curve.n - 2));
        curve.s = s <= 64 * std::numeric_limits<double>::epsilon() * scale ? 0.0 : s;
    }
    const auto [lowest, highest] = std::minmax_element(points.begin(), points.end(),
                                                       [](const Point& l, const Point& r) { return l.x < r.x; });
    curve.minArea = lowest->x;
    curve.maxArea = highest->x;
    // Values at the ends of the doubles' range can carry the fit past them.
    if (!std::isfinite(curve.fit.a) || !std::isfinite(curve.fit.b) || !std::isfinite(curve.fit.rSquared)
        || !std::isfinite(curve.sxx) || (curve.s && !std::isfinite(*curve.s)))
        throw ExportError(QStringLiteral("os valores dos postos levam o ajuste além do alcance dos números (um "
                                         "coeficiente não é um número finito)."));
    return curve;
}

SiteEstimate estimateAtSite(const RegionalCurve& curve, double area, double confidence)
{
    if (!(area > 0) || !std::isfinite(area) || !(confidence > 0 && confidence < 1))
        throw std::domain_error("estimateAtSite: argument out of range");
    SiteEstimate site;
    site.area = area;
    site.confidence = confidence;
    site.q = curve.fit.a * std::pow(area, curve.fit.b);
    site.Q = site.q * area / 1000.0;
    site.extrapolation = area < curve.minArea || area > curve.maxArea;
    if (curve.s) {
        const double t = studentTQuantile(1 - (1 - confidence) / 2, curve.n - 2);
        const double dx = std::log(area) - curve.meanLnArea;
        const double factor = std::exp(t * *curve.s * std::sqrt(1 + 1.0 / curve.n + dx * dx / curve.sxx));
        site.qLow = site.q / factor;
        site.qHigh = site.q * factor;
        site.QLow = site.Q / factor;
        site.QHigh = site.Q * factor;
    }
    // A figure past the doubles' range is no estimate: refused, with the reason.
    const auto refuse = [](const QString& figure) {
        throw ExportError(QStringLiteral("a área do local está longe demais das áreas dos postos: %1 não é um número "
                                         "finito com esta área.").arg(figure));
    };
    if (!std::isfinite(site.q) || site.q <= 0)
        refuse(QStringLiteral("a vazão específica estimada (q)"));
    if (!std::isfinite(site.Q) || site.Q <= 0)
        refuse(QStringLiteral("a vazão estimada (Q)"));
    for (const std::optional<double>& bound : {site.qLow, site.qHigh, site.QLow, site.QHigh})
        if (bound && (!std::isfinite(*bound) || *bound <= 0))
            refuse(QStringLiteral("o intervalo de previsão"));
    return site;
}

std::vector<StationDiagnostic> diagnoseStations(const RegionalCurve& curve, const std::vector<Point>& stations)
{
    std::vector<StationDiagnostic> table;
    const double lnA = std::log(curve.fit.a);
    for (const int i : curve.used) {
        const Point& p = stations.at(std::size_t(i));
        StationDiagnostic d;
        d.index = i;
        d.area = p.x;
        d.q = p.y;
        const double x = std::log(p.x);
        d.residual = std::log(p.y) - (lnA + curve.fit.b * x);
        d.leverage = 1.0 / curve.n + (x - curve.meanLnArea) * (x - curve.meanLnArea) / curve.sxx;
        const double rest = 1 - d.leverage;
        if (curve.s && rest > 1e-12) {
            // A line through every point leaves nothing to compare a residual with.
            const double r = *curve.s == 0 ? 0.0 : d.residual / (*curve.s * std::sqrt(rest));
            d.studentized = r;
            d.cook = r * r * d.leverage / (2 * rest);
            d.discrepant = std::fabs(r) > 2;
            d.influential = *d.cook > influenceThreshold(curve.n);
        }
        table.push_back(d);
    }
    std::stable_sort(table.begin(), table.end(), [](const StationDiagnostic& l, const StationDiagnostic& r) {
        const double lk = l.studentized ? std::fabs(*l.studentized) : -1;
        const double rk = r.studentized ? std::fabs(*r.studentized) : -1;
        return lk > rk;
    });
    return table;
}

const char* diagnosticMark(const StationDiagnostic& d)
{
    if (d.discrepant && d.influential)
        return "discrepante e influente";
    if (d.discrepant)
        return "discrepante";
    if (d.influential)
        return "influente";
    return "";
}

} // namespace chart
