// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/csvnumber.h"

#include "store/numbertext.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace store::csv {

// Only trims blanks here; readNumber applies the number rules, and any reading but Ok becomes
// nullopt.
std::optional<double> parseNumber(std::string_view text, char decimal, char group)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    // For " 52 " first is 1 and the last non-blank 2, so the length is 2 - 1 + 1 = 2.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const store::NumberText read = store::readNumber(text, decimal, group);
    if (read.reading != store::NumberReading::Ok)
        return std::nullopt;
    return read.value;
}

std::string formatNumber(double value, char decimal)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so end bounds the text; an error gives empty text.
    std::string text(buffer, error == std::errc() ? end : buffer);
    // to_chars ignores the locale and writes '.'.
    if (decimal != '.')
        for (char& c : text)
            if (c == '.')
                c = decimal;
    return text;
}

} // namespace store::csv
