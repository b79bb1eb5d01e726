// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace store {

namespace {
/// For a number out of a double's range: whether it is out towards zero rather than
/// towards infinity, from the power of ten of its first significant digit. `ascii` is
/// an optional sign, digits with an optional '.', and an optional exponent after 'e'.
bool tooSmall(const std::string& ascii)
{
    const std::size_t e = ascii.find('e');
    const std::string mantissa = ascii.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t lead = mantissa.find_first_of("123456789");
    if (lead == std::string::npos)
        return true; // all zeros, which from_chars never calls out of range
    const auto distance = [](std::size_t a, std::size_t b) { return static_cast<long long>(a) - static_cast<long long>(b); };
    const long long power = lead < point ? distance(point, lead) - 1 : -distance(lead, point);
    long long exponent = 0;
    if (e != std::string::npos) {
        std::size_t i = e + 1;
        const bool negative = i < ascii.size() && ascii[i] == '-';
        if (i < ascii.size() && (ascii[i] == '-' || ascii[i] == '+'))
            ++i;
        for (; i < ascii.size(); ++i)
            exponent = std::min(exponent * 10 + (ascii[i] - '0'), 1'000'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return power + exponent < 0;
}
} // namespace

template <class Char>
NumberText readNumber(std::basic_string_view<Char> t, Char decimal, Char group)
{
    if (group == decimal)
        group = Char(0);
    const NumberText misplaced{NumberReading::MisplacedGroup, 0};
    const NumberText notANumber{NumberReading::NotANumber, 0};
    std::string ascii;
    ascii.reserve(t.size());
    bool digits = false, separator = false, exponent = false, exponentDigits = false;
    // Digits of the integer part since its last group separator, and whether it had one:
    // the first group has one to three digits, every later group exactly three.
    int run = 0;
    bool grouped = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Char c = t[i];
        const bool inInteger = !separator && !exponent;
        if (c >= Char('0') && c <= Char('9')) {
            (exponent ? exponentDigits : digits) = true;
            if (inInteger)
                ++run;
            ascii.push_back(char(c));
        } else if ((c == Char('+') || c == Char('-'))
                   && (i == 0 || (exponent && (t[i - 1] == Char('e') || t[i - 1] == Char('E'))))) {
            ascii.push_back(char(c));
        } else if (group != Char(0) && c == group) {
            if (!inInteger || run == 0 || run > 3 || (grouped && run != 3))
                return misplaced;
            grouped = true;
            run = 0;
        } else if (c == decimal && !separator && !exponent) {
            if (grouped && run != 3)
                return misplaced;
            separator = true;
            ascii.push_back('.');
        } else if ((c == Char('e') || c == Char('E')) && digits && !exponent) {
            if (inInteger && grouped && run != 3)
                return misplaced;
            exponent = true;
            ascii.push_back('e');
        } else if ((c == Char('.') || c == Char(',')) && !separator && !exponent) {
            // The other convention's decimal separator, where this one has none of it.
            return misplaced;
        } else {
            return notANumber;
        }
    }
    if (!separator && !exponent && grouped && run != 3)
        return misplaced;
    if (!digits || (exponent && !exponentDigits))
        return notANumber;
    // from_chars takes no '+' and ignores the C library's locale, which a pt_BR
    // user's setlocale changes.
    double v = 0;
    const char* first = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), v);
    if (ec == std::errc::result_out_of_range)
        return {tooSmall(ascii) ? NumberReading::TooSmall : NumberReading::TooLarge, 0};
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return notANumber;
    if (!std::isfinite(v))
        return {NumberReading::TooLarge, 0};
    return {NumberReading::Ok, v};
}

template NumberText readNumber<char>(std::string_view, char, char);
template NumberText readNumber<char16_t>(std::u16string_view, char16_t, char16_t);

std::size_t writeNumber(double value, char decimal, char* out, std::size_t room)
{
    const auto copied = [out, room](std::string_view text) {
        const std::size_t n = std::min(text.size(), room);
        std::copy_n(text.data(), n, out);
        return n;
    };
    if (!std::isfinite(value))
        return copied(std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf"));
    // Plain digits where the shortest digits' exponent is -5 to 14: exactly the values from
    // 1e-5 (the double nearest it) up to below 1e15, away from zero.
    const double size = std::fabs(value);
    std::to_chars_result r;
    if (size >= 1e-5 && size < 1e15) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        if ((bits & ((std::uint64_t(1) << 52) - 1)) != 0) {
            // The shortest digits in fixed notation: the digits the value rounds to at that
            // many decimals, but where the doubles below the value lie closer than those
            // above it (a power of two), which is rounded as before.
            r = std::to_chars(out, out + room, value, std::chars_format::fixed);
        } else {
            char scientific[64];
            const auto s = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
            if (s.ec != std::errc())
                return 0;
            const char* e = std::find(scientific, s.ptr, 'e');
            int exponent = 0;
            std::from_chars(e + 1 + (e + 1 < s.ptr && e[1] == '+' ? 1 : 0), s.ptr, exponent);
            const auto digits = std::count_if(static_cast<const char*>(scientific), e, [](char c) { return c >= '0' && c <= '9'; });
            r = std::to_chars(out, out + room, value, std::chars_format::fixed, std::max(0, int(digits) - 1 - exponent));
        }
    } else if (value == 0) {
        r = std::to_chars(out, out + room, value, std::chars_format::fixed, 0);
    } else {
        r = std::to_chars(out, out + room, value, std::chars_format::general);
    }
    if (r.ec != std::errc())
        return 0;
    if (decimal != '.')
        std::replace(out, r.ptr, '.', decimal);
    return std::size_t(r.ptr - out);
}

std::string writeNumber(double value, char decimal, int significant)
{
    if (significant > 0 && std::isfinite(value)) {
        // Rounded in decimal, as the digits are shown, then read back.
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                     std::min(significant, 17) - 1);
        if (r.ec == std::errc())
            std::from_chars(buffer, r.ptr, value);
    }
    char text[NumberTextRoom];
    return std::string(text, writeNumber(value, decimal, text, sizeof text));
}

} // namespace store
