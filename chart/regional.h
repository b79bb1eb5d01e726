// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/powerfit.h"

#include <optional>
#include <vector>

namespace chart {

/// The Student's t quantile: the t with P(T ≤ t) = p for ν = `dof` degrees of freedom,
/// 0 < p < 1, dof ≥ 1. Exact to a few units in the last place of a double.
double studentTQuantile(double p, double dof);

/// The regularized incomplete beta function I_x(a, b), 0 ≤ x ≤ 1, a, b > 0.
double incompleteBeta(double x, double a, double b);

/// The median of the F distribution with 2 and m degrees of freedom, m > 0: from its
/// distribution function 1 − (1 + 2x/m)^(−m/2), (m/2)·(2^(2/m) − 1).
double fMedianTwo(double m);

/// The Cook's distance above which a station of a curve over n ≥ 3 stations is
/// influential: the median of F(2, n − 2) below 10 stations, where 4/n would mark the
/// end stations of almost every set, and 4/n from 10 stations on; infinite below 3.
double influenceThreshold(int n);

/// The regional curve q = a·A^b fitted to the stations, with what an estimate at an
/// ungauged site and the stations' diagnostics need.
struct RegionalCurve {
    /// The trendline's own fit over the stations used: a, b and R² as the label shows them.
    PowerFit fit;
    /// Indices into the stations given to fitRegional of those the fit uses, in order.
    std::vector<int> used;
    int n = 0;
    /// Mean of ln A over the stations used, and Sxx = Σ(ln Aᵢ − x̄)².
    double meanLnArea = 0;
    double sxx = 0;
    /// Standard error of the line on the logarithms, √(Σeᵢ²/(n−2)); nothing with n < 3.
    std::optional<double> s;
    /// The smallest and the largest area of the stations used (km²).
    double minArea = 0;
    double maxArea = 0;
};

/// Fits the regional curve to stations given as (area km², specific discharge l/s.km²).
/// Only stations with both values above zero enter the fit, as the trendline plots them;
/// pass NaN for a missing value. Throws ExportError as fitPower does when fewer than two
/// stations with different areas remain, and when a coefficient would not be finite.
RegionalCurve fitRegional(const std::vector<Point>& stations);

/// The estimate at a site of drainage area A₀.
struct SiteEstimate {
    double area = 0;       ///< A₀, km²
    double confidence = 0; ///< 1 − α
    double q = 0;          ///< q̂ = a·A₀ᵇ, l/s.km²
    double Q = 0;          ///< Q̂ = q̂·A₀/1000, m³/s
    /// The prediction interval's bounds; nothing when the curve has no s (n < 3).
    std::optional<double> qLow, qHigh, QLow, QHigh;
    /// A₀ outside [minArea, maxArea] of the stations.
    bool extrapolation = false;
};

/// q̂, Q̂ and the prediction interval at confidence 1 − α (0 < confidence < 1) for a site
/// area above zero. Throws ExportError, with the reason in Portuguese, when a figure would
/// not be a finite number above zero (an area too far from the stations' for doubles).
SiteEstimate estimateAtSite(const RegionalCurve& curve, double area, double confidence);

/// One station's place in the fit.
struct StationDiagnostic {
    int index = 0;       ///< into the stations given to fitRegional
    double area = 0;
    double q = 0;
    double residual = 0; ///< eᵢ = ln qᵢ − (ln a + b·ln Aᵢ)
    double leverage = 0; ///< hᵢ
    /// rᵢ and Dᵢ; nothing without s (n < 3) or for a station with hᵢ = 1.
    std::optional<double> studentized, cook;
    bool discrepant = false;  ///< |rᵢ| > 2
    bool influential = false; ///< Dᵢ > influenceThreshold(n)
};

/// The stations used by the curve, sorted by |rᵢ| from the largest (those without rᵢ last,
/// ties in the stations' order).
std::vector<StationDiagnostic> diagnoseStations(const RegionalCurve& curve, const std::vector<Point>& stations);

/// "discrepante", "influente", "discrepante e influente" or empty.
const char* diagnosticMark(const StationDiagnostic& d);

} // namespace chart
