// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsxparts.h"

#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/palette.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"
#include "chart/xlsxlabel.h"
#include "chart/xlsxtheme.h"

#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

// Turns a workbook into the XML documents of an .xlsx package, held in memory; the zip itself is
// not written here. xlsxParts goes through the sheets once, building the worksheets, chart sheets
// and charts while a single SharedStrings table collects the cell texts, and only then writes what
// depends on the totals: content types, relationships, shared strings. The append functions add to
// one growing buffer, the part functions return a whole document. Part names, relationship ids and
// content types are composed in separate places and have to agree, so a change of numbering must
// be made in each of them.
constexpr const char* XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* MainNamespaces = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
constexpr const char* RelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because documentRelationship adds the last segment. The core properties
// relationship has another base and is spelled out in full where it is used.
constexpr const char* DocumentRelationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* PageMargins =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
constexpr const char* OfficeContentType = "application/vnd.openxmlformats-officedocument.";

// The chart of a chart sheet fills a fixed area, as the drawing part states it.
constexpr long long ChartWidthEmu = 9308969;
constexpr long long ChartHeightEmu = 6078325;
constexpr double EmuPerPoint = 12700.0;

/// A number as the file holds it: up to 16 significant digits, the shorter of plain and
/// exponent notation ("53", "2.536690620665642", "1E-300", "5.882352941176471E-06"),
/// whatever the locale.
/// An integer's decimal digits, without a text of their own.
void appendInteger(QByteArray& out, long long value)
{
    // The longest 64-bit value, with its sign, takes 20 characters, so the conversion cannot run
    // out of room. to_chars writes no terminator; the length comes from the returned end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendNumber(QByteArray& out, double value)
{
    // Sixteen digits with sign, point and exponent stay well under 40 characters. The precision of
    // 16 drops the last binary noise: 0.1 + 0.2 is written "0.3", not "0.30000000000000004".
    // Exponents below -4 or from 16 up switch to exponent notation.
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr;
    // to_chars writes a small "e"; the file has "1E-300".
    for (char* c = text; c != end; ++c) {
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    }
    out.append(text, end - text);
}

QByteArray numberText(double value)
{
    // For places that join a number into a longer expression instead of appending to a buffer.
    QByteArray out;
    appendNumber(out, value);
    return out;
}

/// Text as element content: &, < and > escaped.
void appendEscaped(QByteArray& out, const QByteArray& utf8, bool attribute = false)
{
    // Working byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and never equal one of these ASCII signs. A double quote needs escaping only inside an
    // attribute, where it would end the value; elsewhere it falls through and is copied.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
}

/// Control characters other than tab and line feed, which XML cannot hold, as the
/// spreadsheet's own escapes ("_x0001_").
QByteArray withControlsEscaped(const QByteArray& utf8)
{
    // The test for c >= 0 keeps UTF-8 bytes out where char is signed, since they are negative
    // there. A carriage return counts as a control character, because an XML reader would turn a
    // bare one into a line feed.
    const auto control = [](char c) { return (c >= 0 && c < '\t') || (c > '\n' && c < ' '); };
    // Most texts have nothing to escape and are handed back as the same shared array, without a
    // copy.
    if (std::none_of(utf8.begin(), utf8.end(), control))
        return utf8;
    QByteArray out;
    for (const char c : utf8) {
        // Only the digits are put in upper case, the "x" stays small: a vertical tab, code 11,
        // becomes "b", "B", "000B" and then "_x000B_".
        if (control(c))
            out += "_x" + QByteArray::number(int(c), 16).toUpper().rightJustified(4, '0') + '_';
        else
            out += c;
    }
    return out;
}

QByteArray escaped(const QString& text, bool attribute = false)
{
    QByteArray out;
    appendEscaped(out, text.toUtf8(), attribute);
    return out;
}

/// "A1", "C101", "AA7".
void appendCell(QByteArray& out, int row, int column)
{
    // Column letters are a base 26 count without a zero, hence the c - 1 in both steps. They come
    // out last letter first and are then read backwards: 28 gives 'B', then 1 gives 'A', so "AB".
    // Rows and columns count from 1; a column of 0 would leave no letters. Seven letters are
    // enough for the largest int.
    char letters[8];
    int n = 0;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        out += letters[--n];
    appendInteger(out, row);
}

QByteArray areaText(const Area& area)
{
    QByteArray out;
    appendCell(out, area.firstRow, area.firstColumn);
    // A single cell is written "B2", not "B2:B2".
    if (area.firstRow != area.lastRow || area.firstColumn != area.lastColumn) {
        out += ':';
        appendCell(out, area.lastRow, area.lastColumn);
    }
    return out;
}

/// A column width in characters as the file stores it: whole pixels of the standard font
/// (7 pixels a digit, 5 of padding), in 1/256 of a character; at most 255 characters, the
/// widest column a spreadsheet keeps.
double storedWidth(double width)
{
    constexpr double digit = 7.0;
    constexpr double padding = 5.0;
    // Written as a negation so that a NaN ends here too, together with zero and negative widths.
    if (!(width > 0))
        return 0;
    // The cap also keeps the sums below within 16 bits: 255 characters are 1790 pixels, and 1790 /
    // 7 * 256 is 65462, just under 65535.
    width = std::min(width, 255.0);
    // Below one character the padding shrinks along with the width, and both formulas meet at 12
    // pixels for a width of 1. A width of 0.5 is 6 pixels and is stored as 219 / 256; a width of
    // 8.43 is 59 + 5 = 64 pixels, stored as 2340 / 256 = 9.140625. The casts cut off the fraction,
    // so the 0.5 makes the pixel count round to nearest.
    if (width < 1)
        return double(std::uint16_t(double(std::uint16_t(width * (digit + padding) + 0.5)) / digit * 256.0)) / 256.0;
    return double(std::uint16_t(double(std::uint16_t(width * digit + 0.5) + padding) / digit * 256.0)) / 256.0;
}

QByteArray relationships(const std::vector<std::pair<QByteArray, QByteArray>>& typeAndTarget)
{
    QByteArray xml = XmlDeclaration;
    xml += "<Relationships xmlns=\"";
    xml += RelationshipsNamespace;
    xml += "\">";
    // Ids follow the order of the pairs, from rId1, and the parts that use them write the number
    // themselves. Putting a pair ahead of others renumbers all that come after it.
    int id = 0;
    for (const auto& [type, target] : typeAndTarget) {
        xml += "<Relationship Id=\"rId" + QByteArray::number(++id) + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    }
    xml += "</Relationships>";
    return xml;
}

QByteArray documentRelationship(const char* type)
{
    return QByteArray(DocumentRelationship) + type;
}

/// Shared strings in the order they first appear.
class SharedStrings {
public:
    // Gives the position of a text in the table, adding it on first sight. The texts "a", "b", "a"
    // return 0, 1, 0, with three uses counted and two texts kept. Each call counts as a use, so it
    // must be called exactly once for each cell written.
    int index(const QString& text)
    {
        ++m_count;
        // The size is taken before the text is appended, so it is the place the new text is about
        // to get. For a known text try_emplace changes nothing and yields the old place.
        const auto [at, added] = m_indexes.try_emplace(text, int(m_texts.size()));
        if (added)
            m_texts.push_back(text);
        return at->second;
    }
    bool empty() const { return m_texts.empty(); }

    QByteArray part() const
    {
        QByteArray xml = XmlDeclaration;
        xml += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" + QByteArray::number(m_count)
               + "\" uniqueCount=\"" + QByteArray::number(qsizetype(m_texts.size())) + "\">";
        // Readers may strip blanks at the ends of a text unless the element asks for them to be
        // preserved, so a text that starts or ends with one is marked. Blanks in the middle need
        // no mark.
        const auto asciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        for (const QString& text : m_texts) {
            const QByteArray utf8 = withControlsEscaped(text.toUtf8());
            // The emptiness test comes first because front() and back() need at least one byte; an
            // empty string is a valid shared text.
            const bool spaced = !utf8.isEmpty() && (asciiSpace(utf8.front()) || asciiSpace(utf8.back()));
            xml += spaced ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            appendEscaped(xml, utf8);
            xml += "</t></si>";
        }
        xml += "</sst>";
        return xml;
    }

private:
    // Position of each text in m_texts; the two grow together.
    std::unordered_map<QString, int> m_indexes;
    std::vector<QString> m_texts;
    // Uses of the table, repeats included: the "count" attribute, as against "uniqueCount".
    int m_count = 0;
};

// Relies on the cells being sorted by row and then by column, both for the used area and for
// opening each row once. Besides returning the sheet it adds the sheet's texts to `strings`, so
// the order in which sheets are built fixes the string indexes.
QByteArray worksheetPart(const Worksheet& sheet, bool selected, SharedStrings& strings)
{
    const auto& cells = sheet.cells();
    QByteArray xml;
    // A guess of 48 bytes a cell to avoid repeated growth of a large sheet; a wrong guess costs
    // only time.
    xml.reserve(1024 + qsizetype(cells.size()) * 48);
    xml += XmlDeclaration;
    xml += "<worksheet ";
    xml += MainNamespaces;
    xml += "><dimension ref=\"";
    if (cells.empty()) {
        xml += "A1";
    } else {
        // The sort order gives the first and last row at once, but the columns have to be
        // searched. Cells in C2 and A5 give "A2:C5".
        int firstColumn = cells.begin()->first.second, lastColumn = firstColumn;
        for (const auto& [cell, value] : cells) {
            firstColumn = std::min(firstColumn, cell.second);
            lastColumn = std::max(lastColumn, cell.second);
        }
        xml += areaText({cells.begin()->first.first, firstColumn, cells.rbegin()->first.first, lastColumn});
    }
    xml += "\"/><sheetViews><sheetView ";
    if (selected)
        xml += "tabSelected=\"1\" ";
    xml += "workbookViewId=\"0\"";
    // The selection must hold at least one area, since front() is taken without a test.
    const Area& first = sheet.selection().front();
    // A selection equal to a default Area is left to the reader's default, and the view element
    // closes itself.
    if (sheet.selection().size() == 1 && first == Area{}) {
        xml += "/>";
    } else {
        xml += "><selection activeCell=\"";
        // The active cell is the top left corner of the first area, while sqref states the whole
        // selection.
        appendCell(xml, first.firstRow, first.firstColumn);
        xml += "\" sqref=\"" + spaceSeparated(sheet.selection()).toUtf8() + "\"/></sheetView>";
    }
    xml += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";

    // An empty <cols> element is not valid, so it is left out when no width is set.
    if (!sheet.columnWidths().empty()) {
        xml += "<cols>";
        for (const auto& [column, width] : sheet.columnWidths()) {
            const QByteArray number = QByteArray::number(column);
            xml += "<col min=\"" + number + "\" max=\"" + number + "\" width=\"";
            appendNumber(xml, storedWidth(width));
            xml += '"';
            // Compares the width as the sheet holds it, before storedWidth changes it; the
            // converted value would differ from the standard one.
            if (width != Worksheet::StandardWidth)
                xml += " customWidth=\"1\"";
            xml += "/>";
        }
        xml += "</cols>";
    }

    if (cells.empty()) {
        xml += "<sheetData/>";
    } else {
        // Each row states the columns used by the block of 16 rows it belongs to.
        std::map<int, std::pair<int, int>> spans;
        // A separate pass, because the first row of a block needs the extent of rows that come
        // after it. Rows 1 to 16 are block 0 and row 17 opens block 1: with cells in A1 and D9,
        // rows 1 and 9 both state "1:4".
        for (const auto& [cell, value] : cells) {
            auto [at, added] = spans.try_emplace((cell.first - 1) / 16, cell.second, cell.second);
            at->second.first = std::min(at->second.first, cell.second);
            at->second.second = std::max(at->second.second, cell.second);
        }
        xml += "<sheetData>";
        int row = 0;
        for (const auto& [cell, value] : cells) {
            // A new row number closes the row before it. Zero stands for no row opened yet, which
            // works because rows count from 1. Rows without cells are not written.
            if (cell.first != row) {
                if (row)
                    xml += "</row>";
                row = cell.first;
                const auto& span = spans[(row - 1) / 16];
                xml += "<row r=\"";
                appendInteger(xml, row);
                xml += "\" spans=\"";
                appendInteger(xml, span.first);
                xml += ':';
                appendInteger(xml, span.second);
                xml += "\">";
            }
            xml += "<c r=\"";
            appendCell(xml, cell.first, cell.second);
            // The r attribute is still open here, so each branch begins by closing its quote and,
            // where needed, adds the cell type. A value that is neither a number nor a boolean is
            // stored by its text, as an index into the shared strings.
            if (isNumber(value)) {
                xml += "\"><v>";
                appendNumber(xml, value.toDouble());
            } else if (value.metaType().id() == QMetaType::Bool) {
                xml += value.toBool() ? "\" t=\"b\"><v>1" : "\" t=\"b\"><v>0";
            } else {
                xml += "\" t=\"s\"><v>";
                appendInteger(xml, strings.index(value.toString()));
            }
            xml += "</v></c>";
        }
        // There is at least one cell on this path, so a row is still open and is closed here.
        xml += "</row></sheetData>";
    }
    xml += PageMargins;
    xml += "</worksheet>";
    return xml;
}

QByteArray chartsheetPart(bool selected, bool hasDrawing)
{
    QByteArray xml = XmlDeclaration;
    xml += "<chartsheet ";
    xml += MainNamespaces;
    xml += selected ? "><sheetPr/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                    : "><sheetPr/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    xml += PageMargins;
    // rId1 is looked up in the sheet's own relationships part, which xlsxParts writes under the
    // same condition: only for a chart sheet that has a chart.
    if (hasDrawing)
        xml += "<drawing r:id=\"rId1\"/>";
    xml += "</chartsheet>";
    return xml;
}

QByteArray drawingPart()
{
    // The text is the same for each chart, since rId1 leads to a different chart through each
    // drawing's own relationships part.
    QByteArray xml = XmlDeclaration;
    xml += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/>"
           "<xdr:ext cx=\"" + QByteArray::number(ChartWidthEmu) + "\" cy=\"" + QByteArray::number(ChartHeightEmu) + "\"/>"
           "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr>"
           "<a:graphicFrameLocks noGrp=\"1\"/></xdr:cNvGraphicFramePr></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
           "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/></a:graphicData>"
           "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
    return xml;
}

/// The colour of a palette index as the chart states it; empty for automatic.
QByteArray rgbOf(int colorIndex)
{
    const auto rgb = paletteColour(colorIndex);
    if (!rgb)
        return {};
    // The mask drops the top byte and the padding restores leading zeros: 0x0080FF would otherwise
    // come out as "80FF", which is not a valid colour.
    return QByteArray::number(*rgb & 0xFFFFFF, 16).toUpper().rightJustified(6, '0');
}

/// A chart line (`<a:ln>`) of a border: none, or width, colour and dash.
QByteArray chartLine(const Border& border)
{
    if (border.LineStyle() == xlNone)
        return "<a:ln><a:noFill/></a:ln>";
    int width = 9525; // 0.75 pt
    // In points: 0.25 for a hairline, 1.5 for medium and 2.25 for thick, at 12700 EMU a point.
    // Other weights keep the 0.75 set above.
    switch (border.Weight()) {
    case xlHairline: width = 3175; break;
    case xlMedium: width = 19050; break;
    case xlThick: width = 28575; break;
    default: break;
    }
    QByteArray xml = "<a:ln w=\"" + QByteArray::number(width) + "\">";
    // Without a palette colour the fill is left out and the reader picks the line's colour. The
    // fill has to stand before the dash, as the schema fixes the order of the two.
    if (const QByteArray rgb = rgbOf(border.ColorIndex()); !rgb.isEmpty())
        xml += "<a:solidFill><a:srgbClr val=\"" + rgb + "\"/></a:solidFill>";
    // A style not listed here gets no dash element, which means a solid line.
    switch (border.LineStyle()) {
    case xlDash: xml += "<a:prstDash val=\"dash\"/>"; break;
    case xlDot: xml += "<a:prstDash val=\"sysDot\"/>"; break;
    case xlDashDot: xml += "<a:prstDash val=\"dashDot\"/>"; break;
    case xlDashDotDot: xml += "<a:prstDash val=\"lgDashDotDot\"/>"; break;
    default: break;
    }
    return xml + "</a:ln>";
}

QByteArray titleElement(const QString& text, bool rotated)
{
    // Angles are in 60000ths of a degree, so -5400000 is a quarter turn to the left and the title
    // reads upwards along its axis.
    QByteArray xml = rotated ? "<c:title><c:tx><c:rich><a:bodyPr rot=\"-5400000\" vert=\"horz\"/>"
                             : "<c:title><c:tx><c:rich><a:bodyPr/>";
    xml += "<a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:r><a:rPr lang=\"en-US\"/><a:t>";
    appendEscaped(xml, text.toUtf8());
    return xml + "</a:t></a:r></a:p></c:rich></c:tx><c:layout/></c:title>";
}

/// The cached values of a range: its size and each number by its place.
void appendCache(QByteArray& xml, const QString& reference, const QVariantList& values)
{
    xml += "<c:numRef><c:f>";
    appendEscaped(xml, reference.toUtf8());
    xml += "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" + QByteArray::number(values.size())
           + "\"/>";
    // A value that is not a number is skipped but keeps its place, so that x and y points still
    // pair by index. The values 1, "", 4 state three points and write only those at 0 and 2.
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!isNumber(values[i]))
            continue;
        xml += "<c:pt idx=\"";
        appendInteger(xml, i);
        xml += "\"><c:v>";
        appendNumber(xml, values[i].toDouble());
        xml += "</c:v></c:pt>";
    }
    xml += "</c:numCache></c:numRef>";
}

// A scatter chart has a value axis in both directions, so this serves for both. `crossing` is the
// id of the other axis, and each axis must name the other. Only the vertical one gets gridlines
// and a rotated title.
QByteArray valueAxis(int id, int crossing, bool bottom, const Axis& axis)
{
    QByteArray xml = "<c:valAx><c:axId val=\"" + QByteArray::number(id)
                     + "\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>";
    xml += bottom ? "<c:axPos val=\"b\"/>" : "<c:axPos val=\"l\"/><c:majorGridlines/>";
    if (axis.HasTitle())
        xml += titleElement(axis.titleText(), !bottom);
    xml += "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\""
           + QByteArray::number(crossing) + "\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"midCat\"/></c:valAx>";
    return xml;
}

QByteArray chartPart(const Chart& chart, int number)
{
    // Tested before anything is built, because the elements below are those of a scatter chart
    // only.
    if (chart.Type() != xlXYScatter)
        throw ExportError(u"A pasta de trabalho só pode gravar gráficos de dispersão (XY)."_s);
    const ChartSize size{ChartWidthEmu / EmuPerPoint, ChartHeightEmu / EmuPerPoint};
    // The ids differ between the charts of a workbook: chart 1 has 50010001 and 50010002, chart 2
    // has 50020001 and 50020002.
    const int xAxis = (5000 + number) * 10000 + 1;
    const int yAxis = xAxis + 1;

    QByteArray xml;
    xml.reserve(4096 + qsizetype(chart.series().size()) * 8192);
    xml += XmlDeclaration;
    xml += "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:lang val=\"en-US\"/><c:chart>";
    // A chart without a title has to say so, or the spreadsheet may show one of its own, taken
    // from the series name.
    xml += chart.HasTitle() ? titleElement(chart.titleText(), false) : QByteArray("<c:autoTitleDeleted val=\"1\"/>");
    xml += "<c:plotArea><c:layout/><c:scatterChart><c:scatterStyle val=\"lineMarker\"/>";
    int index = 0;
    for (const auto& series : chart.series()) {
        // The same number, from 0, serves as the identity of the series and as its plotting order.
        const QByteArray i = QByteArray::number(index++);
        xml += "<c:ser><c:idx val=\"" + i + "\"/><c:order val=\"" + i + "\"/><c:spPr>" + chartLine(*series->border())
               + "</c:spPr>";
        // Only the first trendline of a series is written. It comes after the line format and
        // before the values, the order the schema asks for.
        if (!series->trendlines().empty()) {
            const Trendline& trendline = *series->trendlines().front();
            xml += "<c:trendline><c:trendlineType val=\"power\"/><c:forward val=\"" + numberText(trendline.Forward())
                   + "\"/><c:backward val=\"" + numberText(trendline.Backward()) + "\"/>";
            if (trendline.DisplayRSquared())
                xml += "<c:dispRSqr val=\"1\"/>";
            if (trendline.DisplayEquation())
                xml += "<c:dispEq val=\"1\"/>";
            // The label exists only to show the equation or R², so it is left out when neither is
            // displayed. A label object is written by trendlineLabelElement, which is given the
            // chart's size in points; without one, a plain layout and the common number format are
            // enough.
            if (trendline.DisplayRSquared() || trendline.DisplayEquation()) {
                if (const auto label = trendline.dataLabel())
                    xml += trendlineLabelElement(*label, size);
                else
                    xml += QByteArray("<c:trendlineLbl><c:layout/>") + TrendlineLabelNumberFormat + "</c:trendlineLbl>";
            }
            xml += "</c:trendline>";
        }
        // Without x values the element is left out, and a scatter chart then counts its points 1,
        // 2, 3 along the x axis.
        if (const QString x = series->xValuesReference(); !x.isEmpty()) {
            xml += "<c:xVal>";
            appendCache(xml, x, series->XValues());
            xml += "</c:xVal>";
        }
        xml += "<c:yVal>";
        appendCache(xml, series->valuesReference(), series->Values());
        xml += "</c:yVal></c:ser>";
    }
    // These ids tie the series to the two axes that follow, so they must match the ids given to
    // valueAxis.
    xml += "<c:axId val=\"" + QByteArray::number(xAxis) + "\"/><c:axId val=\"" + QByteArray::number(yAxis)
           + "\"/></c:scatterChart>";
    xml += valueAxis(xAxis, yAxis, true, *chart.axis(xlCategory));
    xml += valueAxis(yAxis, xAxis, false, *chart.axis(xlValue));

    const auto plotArea = chart.plotArea();
    // The plot area states a line only if its style or its colour departs from automatic. With
    // fill and line both automatic the whole element is left out, so the reader's defaults hold.
    const bool framed = plotArea->border()->LineStyle() != xlAutomatic || plotArea->border()->ColorIndex() != xlAutomatic;
    const int fill = plotArea->interior()->ColorIndex();
    if (framed || fill != xlAutomatic) {
        xml += "<c:spPr>";
        // No fill and automatic fill are different things: the first is written as an explicit
        // absence, the second by writing nothing. The fill goes ahead of the line, as the schema
        // orders them.
        if (fill == xlNone)
            xml += "<a:noFill/>";
        else if (fill != xlAutomatic)
            xml += "<a:solidFill><a:srgbClr val=\"" + rgbOf(fill) + "\"/></a:solidFill>";
        if (framed)
            xml += chartLine(*plotArea->border());
        xml += "</c:spPr>";
    }
    xml += "</c:plotArea>";
    if (chart.HasLegend())
        xml += "<c:legend><c:legendPos val=\"r\"/><c:layout/></c:legend>";
    xml += "<c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
    return xml;
}

QByteArray corePart(const QDateTime& created)
{
    // The closing Z is a literal in the format and is true only because of the conversion to UTC:
    // 14:30 at three hours behind UTC becomes 17:30:00Z. Both properties get this one stamp, so
    // the part depends on nothing but `created`.
    const QByteArray stamp = created.toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"_s).toLatin1();
    QByteArray xml = XmlDeclaration;
    xml += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">"
           + stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp
           + "</dcterms:modified></cp:coreProperties>";
    return xml;
}

QByteArray appPart(const std::vector<QString>& worksheets, const std::vector<QString>& chartsheets)
{
    QByteArray xml = XmlDeclaration;
    xml += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>Microsoft Excel"
           "</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"";
    // Counts the variants, not the kinds: each kind takes two, its heading and its number of
    // sheets. The worksheet pair is always written, the chart pair only when there are chart
    // sheets.
    xml += chartsheets.empty() ? "2" : "4";
    xml += "\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>"
           + QByteArray::number(qsizetype(worksheets.size())) + "</vt:i4></vt:variant>";
    if (!chartsheets.empty())
        xml += "<vt:variant><vt:lpstr>Charts</vt:lpstr></vt:variant><vt:variant><vt:i4>"
               + QByteArray::number(qsizetype(chartsheets.size())) + "</vt:i4></vt:variant>";
    xml += "</vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\""
           + QByteArray::number(qsizetype(worksheets.size() + chartsheets.size())) + "\" baseType=\"lpstr\">";
    // Names are grouped by kind, worksheets first, to match the headings above; this is not the
    // order of the tabs. The vector size stated before must equal the names written here.
    for (const auto* names : {&worksheets, &chartsheets}) {
        for (const QString& name : *names)
            xml += "<vt:lpstr>" + escaped(name) + "</vt:lpstr>";
    }
    xml += "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
           "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";
    return xml;
}

QByteArray stylesPart()
{
    QByteArray xml = XmlDeclaration;
    // One format for everything: the cells name no style and so take format 0. The two fills stay
    // although no cell shows them, since spreadsheets reserve the first two places for "none" and
    // "gray125".
    xml += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><fonts count=\"1\"><font>"
           "<sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
           "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/>"
           "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
           "</styleSheet>";
    return xml;
}

QByteArray packageRelationships()
{
    return relationships({{documentRelationship("officeDocument"), "xl/workbook.xml"},
                          {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                           "docProps/core.xml"},
                          {documentRelationship("extended-properties"), "docProps/app.xml"}});
}

QByteArray contentOverride(const QByteArray& part, const QByteArray& type)
{
    // Part names here are absolute and begin with a slash, unlike relationship targets and the
    // names in the zip.
    return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
}

} // namespace

std::vector<XlsxPart> xlsxParts(const Workbook& book)
{
    struct SheetEntry {
        bool worksheet;
        int number; // among the sheets of its kind, from 1
        // Moved out when the sheet's part is added to the list; after that only the numbers are
        // still used.
        QByteArray xml;
        int chart = 0; // the chart of a chart sheet, from 1; 0 without one
    };
    SharedStrings strings;
    std::vector<SheetEntry> sheets;
    std::vector<QByteArray> charts;
    std::vector<QString> worksheetNames;
    std::vector<QString> chartsheetNames;
    int activeTab = 0;
    for (const auto& sheet : book.sheets()) {
        const bool active = sheet == book.ActiveSheet();
        // The place among all sheets, from 0, taken before this sheet is added.
        if (active)
            activeTab = int(sheets.size());
        if (const auto cells = std::dynamic_pointer_cast<const Worksheet>(sheet)) {
            worksheetNames.push_back(sheet->Name());
            // The name is added first, so the size of the list is already this sheet's number.
            // Building the sheet here also registers its texts, which is why nothing about the
            // shared strings may be written before the loop ends.
            sheets.push_back({true, int(worksheetNames.size()), worksheetPart(*cells, active, strings)});
        } else if (const auto chartSheet = std::dynamic_pointer_cast<const ChartSheet>(sheet)) {
            chartsheetNames.push_back(sheet->Name());
            int chart = 0;
            // A chart without series cannot be held by the file: the sheet is written empty.
            if (chartSheet->chart() && !chartSheet->chart()->series().empty()) {
                // The number passed is the place the chart takes in `charts`, counted from 1; its
                // part, its drawing and the axis ids all use it.
                charts.push_back(chartPart(*chartSheet->chart(), int(charts.size()) + 1));
                chart = int(charts.size());
            }
            sheets.push_back({false, int(chartsheetNames.size()), chartsheetPart(active, chart > 0), chart});
        }
    }
    // Relative to xl/, as the workbook's relationships need it; other uses put "/xl/" or "xl/" in
    // front. The second worksheet gives "worksheets/sheet2.xml", wherever its tab stands.
    const auto sheetPath = [](const SheetEntry& s) -> QByteArray {
        return (s.worksheet ? "worksheets/sheet" : "chartsheets/sheet") + QByteArray::number(s.number) + ".xml";
    };

    std::vector<XlsxPart> parts;
    parts.reserve(sheets.size() + 3 * charts.size() + 8);

    // The two defaults cover the extensions in use, and each part with a type of its own needs an
    // override. A part added to the package has to be named here as well.
    QByteArray types = XmlDeclaration;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
             "ContentType=\"application/xml\"/>";
    const QByteArray office = OfficeContentType;
    types += contentOverride("/docProps/app.xml", office + "extended-properties+xml");
    types += contentOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    types += contentOverride("/xl/styles.xml", office + "spreadsheetml.styles+xml");
    types += contentOverride("/xl/theme/theme1.xml", office + "theme+xml");
    types += contentOverride("/xl/workbook.xml", office + "spreadsheetml.sheet.main+xml");
    for (const SheetEntry& s : sheets)
        types += contentOverride("/xl/" + sheetPath(s),
                                 office + (s.worksheet ? "spreadsheetml.worksheet+xml" : "spreadsheetml.chartsheet+xml"));
    for (std::size_t i = 1; i <= charts.size(); ++i)
        types += contentOverride("/xl/charts/chart" + QByteArray::number(qsizetype(i)) + ".xml", office + "drawingml.chart+xml");
    for (std::size_t i = 1; i <= charts.size(); ++i)
        types += contentOverride("/xl/drawings/drawing" + QByteArray::number(qsizetype(i)) + ".xml", office + "drawing+xml");
    // The table is complete by now. Its part, its content type and its relationship are all
    // written under this same condition, or one would point at nothing.
    if (!strings.empty())
        types += contentOverride("/xl/sharedStrings.xml", office + "spreadsheetml.sharedStrings+xml");
    types += "</Types>";
    parts.push_back({"[Content_Types].xml", types});

    // Static parts are the same for all workbooks, so they are built once and then shared between
    // calls.
    static const QByteArray packageRels = packageRelationships();
    parts.push_back({"_rels/.rels", packageRels});

    // The sheets must come first, in book order, since the workbook part refers to the nth sheet
    // as rId n. With three sheets the theme is rId4, the styles rId5 and the shared strings rId6.
    std::vector<std::pair<QByteArray, QByteArray>> workbookRels;
    for (const SheetEntry& s : sheets)
        workbookRels.emplace_back(documentRelationship(s.worksheet ? "worksheet" : "chartsheet"), sheetPath(s));
    workbookRels.emplace_back(documentRelationship("theme"), "theme/theme1.xml");
    workbookRels.emplace_back(documentRelationship("styles"), "styles.xml");
    if (!strings.empty())
        workbookRels.emplace_back(documentRelationship("sharedStrings"), "sharedStrings.xml");
    parts.push_back({"xl/_rels/workbook.xml.rels", relationships(workbookRels)});

    // Worksheets go into the list before chart sheets. The order of the tabs does not depend on
    // this; the workbook part states it.
    for (const bool worksheets : {true, false}) {
        for (SheetEntry& s : sheets) {
            if (s.worksheet == worksheets)
                parts.push_back({"xl/" + sheetPath(s), std::move(s.xml)});
        }
    }

    QByteArray workbook = XmlDeclaration;
    workbook += "<workbook ";
    workbook += MainNamespaces;
    workbook += "><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
                "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
                "windowWidth=\"16095\" windowHeight=\"9660\"";
    // Zero is the default, so the attribute is written only for a later tab.
    if (activeTab > 0)
        workbook += " activeTab=\"" + QByteArray::number(activeTab) + "\"";
    workbook += "/></bookViews><sheets>";
    // One counter gives both the sheet's id and its relationship id. It agrees with the
    // relationships above as long as each sheet of the book is one of the two kinds handled in the
    // first loop.
    int sheetId = 0;
    for (const auto& sheet : book.sheets()) {
        ++sheetId;
        // The name sits in an attribute here, so double quotes are escaped too; in the application
        // properties it is element content.
        workbook += "<sheet name=\"" + escaped(sheet->Name(), true) + "\" sheetId=\"" + QByteArray::number(sheetId)
                    + "\" r:id=\"rId" + QByteArray::number(sheetId) + "\"/>";
    }
    // Asks the spreadsheet to recalculate everything when it opens the file.
    workbook += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    parts.push_back({"xl/workbook.xml", workbook});

    // Moving the contents out leaves the vector's size as it was, and the loops below still count
    // by it.
    for (std::size_t i = 0; i < charts.size(); ++i)
        parts.push_back({"xl/charts/chart" + QByteArray::number(qsizetype(i + 1)) + ".xml", std::move(charts[i])});
    static const QByteArray drawing = drawingPart();
    for (std::size_t i = 1; i <= charts.size(); ++i)
        parts.push_back({"xl/drawings/drawing" + QByteArray::number(qsizetype(i)) + ".xml", drawing});
    if (!strings.empty())
        parts.push_back({"xl/sharedStrings.xml", strings.part()});
    static const QByteArray theme(XlsxTheme);
    parts.push_back({"xl/theme/theme1.xml", theme});
    static const QByteArray styles = stylesPart();
    parts.push_back({"xl/styles.xml", styles});
    // The number of a chart sheet and that of its chart can differ. If the first chart sheet is
    // empty and the second holds the first chart, sheet2.xml.rels points to drawing1.xml. The
    // target is relative to the folder of the sheet, hence the "../".
    for (const SheetEntry& s : sheets) {
        if (s.chart)
            parts.push_back({"xl/chartsheets/_rels/sheet" + QByteArray::number(s.number) + ".xml.rels",
                             relationships({{documentRelationship("drawing"),
                                             "../drawings/drawing" + QByteArray::number(s.chart) + ".xml"}})});
    }
    // Drawing and chart share a number, so drawing i always leads to chart i.
    for (std::size_t i = 1; i <= charts.size(); ++i)
        parts.push_back({"xl/drawings/_rels/drawing" + QByteArray::number(qsizetype(i)) + ".xml.rels",
                         relationships({{documentRelationship("chart"),
                                         "../charts/chart" + QByteArray::number(qsizetype(i)) + ".xml"}})});
    parts.push_back({"docProps/core.xml", corePart(book.created())});
    parts.push_back({"docProps/app.xml", appPart(worksheetNames, chartsheetNames)});
    return parts;
}

} // namespace chart
