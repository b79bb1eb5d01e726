// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/calendar.h"
#include "series/distributions.h"
#include "series/hidroweb.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace series {

struct AnalysisOptions {
    int yearStart = 10;        ///< month the hydrological year of the maxima begins in (October)
    int minimaStart = 1;       ///< month the year of the low flows begins in (January)
    double tolerance = 0.05;   ///< share of a year's days that may be missing
    std::set<int> takenBack;        ///< maxima years (by the calendar year they begin in) kept despite their gaps
    std::set<int> minimaTakenBack;  ///< the same for the years of the low flows
};

/// One year of the analysis, from its first day to the day before the next year's.
struct HydroYear {
    int first = 0;       ///< the calendar year it begins in
    Day begin = 0;       ///< its first day
    Day end = 0;         ///< the day after its last
    int days = 0;
    int missing = 0;     ///< days without a value, whether absent from the file or empty in it
    bool accepted = false;
    bool takenBack = false; ///< accepted by the user despite its missing days
    std::optional<double> value; ///< the annual maximum, or Q₇ for the low-flow years
    Day valueDay = 0;    ///< the maximum's day, or the first day of the Q₇ window
};

/// "1960/61" for a year that begins in October 1960, "1960" for one that begins in January.
std::string yearLabel(const HydroYear& year);

struct Analysis {
    std::string code;
    std::vector<HydroYear> years;       ///< the years of the maxima, in order
    std::vector<HydroYear> minimaYears; ///< the years of the low flows, in order
    std::vector<double> maxima;         ///< the accepted years' maxima, in year order
    Moments moments;                    ///< of the maxima
    std::vector<Fit> fits;              ///< one per distribution, in the order of `distributions`
    std::optional<Distribution> chosen; ///< Gumbel for g < 1,5, else the exponential
    std::string choiceReason;
    double ksCritical = 0;              ///< 1,36/√n
    std::vector<double> q7;             ///< the accepted low-flow years' Q₇
    std::optional<double> q710LogNormal, q710Weibull;
    WeibullFit weibull;
    std::optional<double> q90, q95, qmlt;
    std::vector<std::string> notes;     ///< what the user is told, in Portuguese

    const Fit* fit(Distribution d) const;
};

/// The whole analysis of a station's series; every figure that cannot be computed is
/// left empty and told in notes.
Analysis analyse(const StationSeries& series, const AnalysisOptions& options = {});

/// The empirical non-exceedance probability of the i-th smallest of n values
/// (i from 1): the Weibull plotting position i/(n + 1).
double plottingPosition(std::size_t i, std::size_t n);

/// A number as the user reads it: decimal comma, plain digits, at most `digits`
/// significant ones ("52,4", "100000", "0,0001").
std::string portugueseNumber(double value, int digits = 6);

} // namespace series
