#pragma once

#include <optional>
#include <string_view>

namespace tools {

/// Parses a decimal number with a dot as decimal separator and an optional sign and
/// exponent ("12", "-0.5", "1.5e3"), spaces around it allowed. Empty text, commas,
/// thousands separators, "inf", "nan", hexadecimal and values beyond the range of a
/// double give nullopt.
std::optional<double> parseNumber(std::string_view text);

} // namespace tools
