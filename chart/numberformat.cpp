// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/numberformat.h"

#include "store/numbertext.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

/// A positive number as up to 15 significant decimal digits: 0.digits × 10^(exponent + 1),
/// so that `exponent` is the power of ten of the first digit.
struct Decimal {
    QString digits;
    int exponent = 0;
};

Decimal toDecimal(double magnitude)
{
    // Fifteen significant digits, as the spreadsheet holds its numbers.
    const QString text = QString::number(magnitude, 'e', 14); // d.dddddddddddddde±XX
    const qsizetype e = text.indexOf(u'e');
    Decimal d;
    d.digits = text.left(e).remove(u'.');
    d.exponent = text.mid(e + 1).toInt();
    return d;
}

/// Keeps the first `keep` digits (at least one), rounding half away from zero.
Decimal rounded(Decimal d, int keep)
{
    keep = std::clamp(keep, 1, int(d.digits.size()));
    const bool up = keep < d.digits.size() && d.digits[keep] >= u'5';
    QString kept = d.digits.left(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && kept[i] == u'9') {
            kept[i] = u'0';
            --i;
        }
        if (i < 0) {
            kept.prepend(u'1');
            kept.chop(1);
            ++d.exponent;
        } else {
            kept[i] = QChar(kept[i].unicode() + 1);
        }
    }
    d.digits = kept;
    return d;
}

QString withoutTrailingZeros(QString fraction)
{
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    return fraction;
}

QString fixed(const Decimal& d)
{
    QString integer;
    QString fraction;
    if (d.exponent >= 0) {
        integer = d.digits.left(d.exponent + 1);
        integer = integer.leftJustified(d.exponent + 1, u'0');
        fraction = d.digits.mid(d.exponent + 1);
    } else {
        integer = u"0"_s;
        fraction = QString(-d.exponent - 1, u'0') + d.digits;
    }
    fraction = withoutTrailingZeros(fraction);
    return fraction.isEmpty() ? integer : integer + u',' + fraction;
}

QString scientific(Decimal d, int width)
{
    const int exponentLength = std::abs(d.exponent) >= 100 ? 5 : 4; // E+XX or E+XXX
    const int decimals = std::max(0, width - 1 - exponentLength - 1);
    d = rounded(d, 1 + decimals);
    const QString fraction = withoutTrailingZeros(d.digits.mid(1));
    QString text = d.digits.left(1);
    if (!fraction.isEmpty())
        text += u',' + fraction;
    text += d.exponent < 0 ? u"E-"_s : u"E+"_s;
    text += QString::number(std::abs(d.exponent)).rightJustified(2, u'0');
    return text;
}

} // namespace

QString generalNumber(double value, int width)
{
    if (!std::isfinite(value))
        return u"#NÚM!"_s;
    if (value == 0)
        return u"0"_s;
    const QString sign = value < 0 ? u"-"_s : QString();
    const Decimal d = toDecimal(std::abs(value));

    const int integerDigits = d.exponent >= 0 ? d.exponent + 1 : 1;
    const int decimals = std::max(0, width - integerDigits - 1);
    if (integerDigits <= width && d.exponent >= -4 && d.exponent >= -decimals) {
        const Decimal r = rounded(d, d.exponent + 1 + decimals);
        if (r.exponent < width) // a carry may have added an integer digit
            return sign + fixed(r);
    }
    return sign + scientific(d, width);
}

QString plainNumber(double value, int significant, const QString& decimal)
{
    QString text = QString::fromStdString(store::writeNumber(value, '.', significant));
    if (decimal != u"."_s)
        text.replace(u'.', decimal);
    return text;
}

} // namespace chart
