// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace store {

/// How a number's text read.
enum class NumberReading {
    Ok,
    NotANumber,     ///< words, a sign out of place, no digits, an exponent without digits
    MisplacedGroup, ///< a group separator out of place, or the other convention's decimal separator
    TooLarge,       ///< beyond a double's range, away from zero
    TooSmall,       ///< beyond a double's range, towards zero
};

struct NumberText {
    NumberReading reading = NumberReading::NotANumber;
    double value = 0; ///< when Ok; "-0" keeps its sign
};

/// Reads a number from text without surrounding spaces: an optional sign, digits with
/// `group` between thousands (the first group one to three digits, every later one
/// exactly three), at most one `decimal` separator and an optional exponent after 'e'
/// or 'E'. A `group` of 0, or equal to `decimal`, means no group separator. Only ASCII
/// digits count; infinities, NaN and hexadecimal are not numbers. The same rules serve
/// the grid (with its locale's separators) and the command-line companion.
template <class Char>
NumberText readNumber(std::basic_string_view<Char> text, Char decimal, Char group);

extern template NumberText readNumber<char>(std::string_view, char, char);
extern template NumberText readNumber<char16_t>(std::u16string_view, char16_t, char16_t);

/// A number as the grid writes it: plain digits for the sizes areas and flows have
/// ("100000", "0.0001"), an exponent only far outside them (from 1e15 up, below 1e-5),
/// `decimal` for the decimal point, no group separators, ASCII digits and '-'. With
/// `significant` > 0 the value is first rounded to that many significant digits, else
/// the shortest digits that read back as the same double are written. A NaN or an
/// infinity gives "nan" or "inf".
std::string writeNumber(double value, char decimal = '.', int significant = 0);

/// Room enough for any text writeNumber() makes.
inline constexpr std::size_t NumberTextRoom = 64;
/// writeNumber(value, decimal) written into `out`, without allocating; returns its length.
std::size_t writeNumber(double value, char decimal, char* out, std::size_t room);

} // namespace store
