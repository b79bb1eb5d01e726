// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/columnwidth.h"

#include "chart/numberformat.h"
#include "chart/automation/workbook.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace chart {

QString displayedText(const QVariant& value)
{
    if (isNumber(value))
        return generalNumber(value.toDouble(), CellNumberWidth);
    // Booleans get this far because isNumber rejects them; without this branch they would show as
    // Qt's English words.
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? u"VERDADEIRO"_s : u"FALSO"_s;
    return value.toString();
}

namespace {

// Advance widths of Calibri in units of 1/2048 em, near enough to size a column.
int advance(QChar c)
{
    static const int lower[26] = {981, 1076, 866, 1076, 1019, 625, 964, 1076, 470, 490, 931, 470, 1636,
                                  1076, 1080, 1076, 1076, 714, 801, 686, 1076, 925, 1464, 887, 927, 809};
    static const int upper[26] = {1185, 1114, 1092, 1260, 1000, 941, 1292, 1276, 516, 653, 1064, 861, 1751,
                                  1322, 1356, 1058, 1378, 1112, 941, 998, 1314, 1162, 1822, 1063, 998, 959};
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return lower[u - u'a'];
    if (u >= u'A' && u <= u'Z')
        return upper[u - u'A'];
    if (u >= u'0' && u <= u'9')
        return 1038;
    switch (u) {
    case u' ': return 463;
    case u'.': return 517;
    case u',': return 511;
    case u':': case u';': return 548;
    case u'(': case u')': case u'[': case u']': return 621;
    case u'/': return 791;
    case u'-': return 627;
    case u'+': case u'=': return 1038;
    case u'²': case u'³': return 650;
    default: break;
    }
    // An accented letter is as wide as its base letter.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    // "ã" splits into "a" and a combining mark, so it counts as 981. The test against c ensures
    // that the recursion moves on to a different character.
    if (decomposed.size() > 1 && decomposed[0] != c)
        return advance(decomposed[0]);
    return 1038;
}

} // namespace

double textWidthPixels(const QString& text)
{
    // 11 points at 96 dpi make about 14.67 pixels per em, so a digit of 1038 units takes about
    // 7.43 pixels.
    constexpr double pixelsPerEm = 11.0 * 96.0 / 72.0;
    double units = 0;
    for (const QChar c : text)
        units += advance(c);
    return units * pixelsPerEm / 2048.0;
}

double columnWidthFor(double pixels)
{
    constexpr double digitPixels = 7.0;
    constexpr double margin = 2.0; // a pixel on each side, so the text does not touch the grid
    // For 50 pixels, 52 / 7 is 7.4286, which rounds up to 7.43. The tiny subtraction stops
    // floating-point noise from lifting an exact hundredth to the next one.
    return std::ceil((pixels + margin) / digitPixels * 100.0 - 1e-9) / 100.0;
}

} // namespace chart
