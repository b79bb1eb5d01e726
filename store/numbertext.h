#pragma once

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

} // namespace store
