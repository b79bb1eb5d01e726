// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsxlabel.h"

#include "chart/automation/constants.h"
#include "chart/palette.h"
#include "chart/automation/series.h"

using namespace Qt::StringLiterals;

namespace chart {

namespace {

// Builds the DrawingML text for a chart's trendline labels, borders and fills by joining strings.
// trendlineLabelElement puts a whole label together: position, one paragraph per line through
// labelRuns, then fill, border and shadow. Text from the user passes through escaped() before it
// enters the XML, and fractions pass through number(), so neither markup characters nor the locale
// can break the result.
QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 10); // C formatting whatever the locale
}

QByteArray colourElement(int colorIndex, const char* automatic, const char* automaticRgb)
{
    // An index with a palette colour gives six hex digits, padded on the left: 0xFF becomes
    // "0000FF". Otherwise the system colour is named, with a fallback value for readers that can't
    // resolve it.
    if (const auto rgb = paletteColour(colorIndex))
        return "<a:srgbClr val=\"" + QByteArray::number(*rgb, 16).toUpper().rightJustified(6, '0') + "\"/>";
    return QByteArray("<a:sysClr val=\"") + automatic + "\" lastClr=\"" + automaticRgb + "\"/>";
}

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray run(const QString& text, const char* properties)
{
    return QByteArray("<a:r><a:rPr lang=\"pt-BR\"") + properties + "/><a:t>" + escaped(text) + "</a:t></a:r>";
}

} // namespace

namespace {

/// True for a whole number in General format: "-0,4568", "2", "3E-05".
bool isGeneralNumber(QStringView text)
{
    // i is shared with the lambda below, which moves it past a stretch of digits and tells whether
    // there was at least one.
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (!digits())
        return false;
    // The comma operator steps over the decimal comma before digits() looks on, so "2,5" passes
    // and "2," fails.
    if (i < text.size() && text[i] == u',' && (++i, !digits()))
        return false;
    // The exponent needs its sign: "3E-05" passes, "3E05" does not.
    if (i < text.size() && text[i] == u'E') {
        if (++i >= text.size() || (text[i] != u'-' && text[i] != u'+'))
            return false;
        ++i;
        if (!digits())
            return false;
    }
    // Text left over after the number, as in "2 m", makes the whole test fail.
    return i == text.size();
}

} // namespace

QByteArray labelRuns(const QString& line)
{
    // A power equation: anything up to its last "x", then the exponent in General format,
    // which a spreadsheet raises as it does on its own label.
    const qsizetype x = line.lastIndexOf(u'x');
    // "y = 2,5x-0,4568" splits into "y = 2,5x" and a raised "-0,4568". In "y = 2x + 1" a space
    // follows the x, which is no number, so the line stays plain.
    if (x < 0 || !isGeneralNumber(QStringView(line).mid(x + 1)))
        return run(line, "");
    return run(line.left(x + 1), "") + run(line.mid(x + 1), " baseline=\"30000\"");
}

QByteArray lineElement(const Border& border)
{
    if (border.LineStyle() == xlNone)
        return "<a:ln><a:noFill/></a:ln>";
    // Widths are in EMU, 12700 to the point: 9525 is 0.75 pt, the width for weights not listed
    // below.
    int width = 9525;
    switch (border.Weight()) {
    case xlHairline: width = 3175; break;
    case xlMedium: width = 19050; break;
    case xlThick: width = 28575; break;
    default: break;
    }
    const char* dash = "solid";
    switch (border.LineStyle()) {
    case xlDash: dash = "dash"; break;
    case xlDot: dash = "sysDot"; break;
    case xlDashDot: dash = "dashDot"; break;
    case xlDashDotDot: dash = "lgDashDotDot"; break;
    default: break;
    }
    return "<a:ln w=\"" + QByteArray::number(width) + "\"><a:solidFill>"
           + colourElement(border.ColorIndex(), "windowText", "000000") + "</a:solidFill><a:prstDash val=\""
           + dash + "\"/></a:ln>";
}

QByteArray fillElement(int colorIndex)
{
    if (colorIndex == xlNone)
        return "<a:noFill/>";
    return "<a:solidFill>" + colourElement(colorIndex, "window", "FFFFFF") + "</a:solidFill>";
}

QByteArray trendlineLabelElement(const DataLabel& label, ChartSize size)
{
    QByteArray xml = "<c:trendlineLbl>";
    if (label.Left() || label.Top()) {
        xml += "<c:layout><c:manualLayout><c:xMode val=\"edge\"/><c:yMode val=\"edge\"/>";
        // Points become a fraction of the chart: a Left of 90 on a width of 720 gives 0.125. The
        // size must therefore not be zero.
        if (label.Left())
            xml += "<c:x val=\"" + number(*label.Left() / size.width) + "\"/>";
        if (label.Top())
            xml += "<c:y val=\"" + number(*label.Top() / size.height) + "\"/>";
        xml += "</c:manualLayout></c:layout>";
    } else {
        xml += "<c:layout/>";
    }
    // DrawingML has no font scaling of its own for chart text; the nearest is the body's
    // autofit, which shrinks the text with its box.
    xml += label.AutoScaleFont() ? "<c:tx><c:rich><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>"
                                 : "<c:tx><c:rich><a:bodyPr><a:noAutofit/></a:bodyPr><a:lstStyle/>";
    for (const QString& line : label.text().split(QChar(10))) {
        // An empty line still needs its paragraph, or the lines after it would move up.
        if (line.isEmpty())
            xml += "<a:p><a:endParaRPr lang=\"pt-BR\"/></a:p>";
        else
            xml += "<a:p>" + labelRuns(line) + "</a:p>";
    }
    xml += "</c:rich></c:tx>";
    xml += TrendlineLabelNumberFormat;
    xml += "<c:spPr>" + fillElement(label.interior()->ColorIndex()) + lineElement(*label.border());
    xml += label.Shadow() ? "<a:effectLst><a:outerShdw dist=\"38100\" dir=\"2700000\" algn=\"tl\" rotWithShape=\"0\">"
                            "<a:srgbClr val=\"000000\"/></a:outerShdw></a:effectLst>"
                          : "<a:effectLst/>";
    xml += "</c:spPr></c:trendlineLbl>";
    return xml;
}

} // namespace chart
