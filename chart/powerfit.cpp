// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/powerfit.h"

#include "chart/exporterror.h"
#include "chart/numberformat.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace chart {

// Fits a straight line to the logarithms of the points and words the result as the two lines of a
// trendline label. The points are checked first, since a logarithm needs a value above zero;
// means, deviation sums, slope, factor and R² then follow, each from the one before. The PowerFit
// that comes out is all the two text functions need.
PowerFit fitPower(const std::vector<Point>& points)
{
    for (const Point& p : points) {
        if (!(p.x > 0) || !(p.y > 0))
            throw ExportError(u"Não é possível ajustar uma linha de tendência de potência: há valores "
                              "nulos ou negativos nos dados (x = %1, y = %2)."_s
                                  .arg(plainNumber(p.x), plainNumber(p.y)));
    }
    const double n = double(points.size());
    double meanX = 0;
    double meanY = 0;
    for (const Point& p : points) {
        meanX += std::log(p.x);
        meanY += std::log(p.y);
    }
    meanX /= n;
    meanY /= n;

    // Sums of deviations from the means: steadier than raw sums of squares.
    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    for (const Point& p : points) {
        const double dx = std::log(p.x) - meanX;
        const double dy = std::log(p.y) - meanY;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    // Must come before the sxx test: no points or a single one also leave sxx at 0, and that
    // message reads points.front().
    if (points.size() < 2)
        throw ExportError(u"Não é possível ajustar uma linha de tendência: são precisos ao menos dois "
                          "pontos com áreas diferentes (há %1)."_s
                              .arg(points.size()));
    // Enough points, but all on one area: the count alone would read as if it were enough.
    if (sxx == 0)
        throw ExportError(u"Não é possível ajustar uma linha de tendência: são precisos ao menos dois "
                          "pontos com áreas diferentes (os %1 pontos têm todos a área %2)."_s
                              .arg(points.size())
                              .arg(plainNumber(points.front().x)));

    PowerFit fit;
    fit.b = sxy / sxx;
    // The line passes through the means. For (1, 2) and (4, 1), b = -0.5 and lnA = 0.347 + 0.5 ·
    // 0.693 = 0.693, so a = 2.
    const double lnA = meanY - fit.b * meanX;
    fit.a = std::exp(lnA);
    double residual = 0;
    for (const Point& p : points) {
        const double e = std::log(p.y) - (lnA + fit.b * std::log(p.x));
        residual += e * e;
    }
    // With syy at 0 the quotient would divide by zero.
    fit.rSquared = syy == 0 ? 1.0 : 1.0 - residual / syy;
    return fit;
}

QString powerEquationText(const PowerFit& fit)
{
    return u"y = "_s + generalNumber(fit.a, LabelNumberWidth) + u'x' + generalNumber(fit.b, LabelNumberWidth);
}

QString rSquaredText(const PowerFit& fit)
{
    return u"R² = "_s + generalNumber(fit.rSquared, LabelNumberWidth);
}

} // namespace chart
