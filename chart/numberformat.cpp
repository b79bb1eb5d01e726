// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/numberformat.h"

#include "store/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

/// A positive number as up to 15 significant decimal digits: 0.digits × 10^(exponent + 1),
/// so that `exponent` is the power of ten of the first digit. Plain characters: the
/// export formats every number of its data sheet to fit the columns.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

/// The digits and the exponent of `text`, a number as "d.ddd…e±XX".
Decimal fromScientific(std::string_view text)
{
    const std::size_t e = text.find('e');
    Decimal d;
    d.digits.reserve(e);
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.digits += text[i];
    const char* from = text.data() + e + 1;
    if (*from == '+')
        ++from;
    std::from_chars(from, text.data() + text.size(), d.exponent);
    return d;
}

/// Keeps the first `keep` digits (at least one), rounding half away from zero.
Decimal rounded(Decimal d, int keep);

Decimal toDecimal(double magnitude)
{
    // Fifteen significant digits, as the spreadsheet holds its numbers: the exact value
    // rounded half away from zero, as Qt rounds it. The shortest digits that read back as
    // the number (std::to_chars, fast) give them wherever they decide it: up to 15 digits
    // they are those digits; past 15 they are within 1,1 units of the 16th digit of the
    // exact value (17 digits: half a unit of the 17th), so they round the same unless the
    // digits dropped lie near a half. There Qt's own digits decide, as they always did.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    Decimal d = fromScientific(std::string_view(text, std::size_t(end - text)));
    const std::size_t n = d.digits.size();
    // A subnormal number has fewer significant bits: only Qt's digits are sure.
    const bool sure = magnitude < std::numeric_limits<double>::min() ? false : n <= 15 || (n == 16 && (d.digits[15] < '4' || d.digits[15] > '6'))
        || (n == 17 && std::abs((d.digits[15] - '0') * 10 + (d.digits[16] - '0') - 50) > 5);
    if (!sure) {
        const QByteArray qt = QString::number(magnitude, 'e', 14).toLatin1();
        return fromScientific(std::string_view(qt.constData(), std::size_t(qt.size())));
    }
    if (n > 15)
        d = rounded(std::move(d), 15);
    d.digits.resize(15, '0');
    return d;
}

/// Keeps the first `keep` digits (at least one), rounding half away from zero.
Decimal rounded(Decimal d, int keep)
{
    keep = std::clamp(keep, 1, int(d.digits.size()));
    const bool up = keep < int(d.digits.size()) && d.digits[std::size_t(keep)] >= '5';
    std::string kept = d.digits.substr(0, std::size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && kept[std::size_t(i)] == '9') {
            kept[std::size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++d.exponent;
        } else {
            ++kept[std::size_t(i)];
        }
    }
    d.digits = std::move(kept);
    return d;
}

std::string withoutTrailingZeros(std::string fraction)
{
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction;
}

std::string fixed(const Decimal& d)
{
    std::string integer;
    std::string fraction;
    if (d.exponent >= 0) {
        const std::size_t length = std::size_t(d.exponent) + 1;
        integer = d.digits.substr(0, length);
        integer.resize(length, '0');
        fraction = length < d.digits.size() ? d.digits.substr(length) : std::string();
    } else {
        integer = "0";
        fraction = std::string(std::size_t(-d.exponent - 1), '0') + d.digits;
    }
    fraction = withoutTrailingZeros(std::move(fraction));
    return fraction.empty() ? integer : integer + ',' + fraction;
}

std::string scientific(Decimal d, int width)
{
    const int exponentLength = std::abs(d.exponent) >= 100 ? 5 : 4; // E+XX or E+XXX
    const int decimals = std::max(0, width - 1 - exponentLength - 1);
    d = rounded(d, 1 + decimals);
    const std::string fraction = withoutTrailingZeros(d.digits.substr(1));
    std::string text = d.digits.substr(0, 1);
    if (!fraction.empty())
        text += ',' + fraction;
    text += d.exponent < 0 ? "E-" : "E+";
    const std::string exponent = std::to_string(std::abs(d.exponent));
    if (exponent.size() < 2)
        text += '0';
    return text + exponent;
}

} // namespace

QString generalNumber(double value, int width)
{
    if (!std::isfinite(value))
        return u"#NÚM!"_s;
    if (value == 0)
        return u"0"_s;
    const char* sign = value < 0 ? "-" : "";
    const Decimal d = toDecimal(std::abs(value));

    const int integerDigits = d.exponent >= 0 ? d.exponent + 1 : 1;
    const int decimals = std::max(0, width - integerDigits - 1);
    std::string text;
    if (integerDigits <= width && d.exponent >= -4 && d.exponent >= -decimals) {
        const Decimal r = rounded(d, d.exponent + 1 + decimals);
        if (r.exponent < width) // a carry may have added an integer digit
            text = sign + fixed(r);
    }
    if (text.empty())
        text = sign + scientific(d, width);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString plainNumber(double value, int significant, const QString& decimal)
{
    QString text = QString::fromStdString(store::writeNumber(value, '.', significant));
    if (decimal != u"."_s)
        text.replace(u'.', decimal);
    return text;
}

} // namespace chart
