/*
 * Reads and writes numbers by fixed rules that do not depend on the locale. parseNumber trims the
 * text, checks it from left to right with one index while it builds a plain copy with a dot and no
 * group separators, and lets from_chars convert the copy; text left over at the end gives nullopt.
 * formatNumber goes the other way, writing the shortest digits that read back as the same double
 * and then changing the dot for the decimal asked.
 */
#include "tools/number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tools {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view s, std::size_t i)
{
    while (i < s.size() && isDigit(s[i]))
        ++i;
    return i;
}

} // namespace

std::optional<double> parseNumber(std::string_view text, char decimal, char group)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);

    // from_chars takes no '+', no separator but '.', and would take "inf", "nan" and
    // other forms we refuse, so the grammar is checked here while a plain copy
    // ("-1234.5e3") is built for from_chars to convert.
    std::string plain;
    plain.reserve(text.size());
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    const std::size_t intStart = i;
    i = skipDigits(text, i);
    std::size_t digits = i - intStart;
    plain.append(text.substr(intStart, i - intStart));
    if (group != '\0' && i < text.size() && text[i] == group) {
        // With '.' as group and ',' as decimal, "1.234,5" becomes "1234.5"; "1234.567" is refused,
        // as four digits come before the group.
        if (digits == 0 || digits > 3)
            return std::nullopt;
        while (i < text.size() && text[i] == group) {
            const std::size_t groupStart = ++i;
            i = skipDigits(text, i);
            if (i - groupStart != 3)
                return std::nullopt;
            plain.append(text.substr(groupStart, 3));
            digits += 3;
        }
    }
    if (i < text.size() && text[i] == decimal) {
        plain += '.';
        const std::size_t fracStart = ++i;
        i = skipDigits(text, i);
        digits += i - fracStart;
        plain.append(text.substr(fracStart, i - fracStart));
    }
    // Digits before and after the separator are counted together, so ".5" and "5." pass and "."
    // does not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t expStart = i;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t expDigits = i;
        i = skipDigits(text, i);
        if (i == expDigits)
            return std::nullopt;
        // Copied with its sign: from_chars accepts a '+' here, though not in front of the number.
        plain.append(text.substr(expStart, i - expStart));
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // "1e999" follows the grammar but is out of a double's range, so it ends here.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string formatNumber(double value, char decimal)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (decimal != '.')
        for (char& c : text)
            if (c == '.')
                c = decimal;
    return text;
}

} // namespace tools
