// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tools {

/// What a regional-curve command printed and how it ended.
struct CommandOutput {
    int exitCode = 0;   ///< 0 success, 1 error, 2 wrong use
    std::string out;    ///< for standard output
    std::string err;    ///< for standard error, lines without the program name
};

/// `estimar BANCO CONJUNTO AREA [--confianca C]`: the regional curve of the set at a site
/// of AREA km², one "name: value" per line (a, b, r2, n, s, area, confianca, q, q_inf,
/// q_sup, Q, Q_inf, Q_sup, extrapolacao), numbers in their shortest exact form with a dot;
/// the interval's values are empty when the set has fewer than three stations.
CommandOutput estimateCommand(int argc, const char* const* argv);

/// `diagnostico BANCO CONJUNTO`: the stations of the set's curve as CSV (posto, rio, area,
/// q, residuo, alavancagem, cook, marca), sorted by the studentized residual's size.
CommandOutput diagnosticCommand(int argc, const char* const* argv);

} // namespace tools
