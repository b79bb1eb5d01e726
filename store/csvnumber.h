// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace store::csv {

/// Parses a decimal number written with the given decimal separator and, if group is
/// not '\0', that group separator: an optional sign, digits, an optional fraction and
/// an optional exponent ("12", "-0.5", "1.5e3"; with ',' and '.': "52,4", "1.234,5",
/// "1.432" = 1432), spaces around it allowed. Group separators stand only between
/// groups of three digits of the integer part ("1.43" and "12.34.5" are refused).
/// Empty text, other separators, "inf", "nan", hexadecimal and values beyond the range
/// of a double give nullopt. decimal and group must differ.
std::optional<double> parseNumber(std::string_view text, char decimal = '.', char group = '\0');

/// The shortest text that parseNumber reads back as exactly value (finite), with the
/// given decimal separator and no group separators: "52.4", "1e+22", "52,4".
std::string formatNumber(double value, char decimal = '.');

} // namespace store::csv
