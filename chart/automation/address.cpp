// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/address.h"

#include "chart/automation/constants.h"
#include "chart/exporterror.h"

#include <QStringList>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace chart {

// Goes by the row span alone, so an area given as cells from row 1 to MaxRows counts as whole
// columns too, and absoluteAddress() writes it as "$A:$C".
bool Area::wholeColumns() const
{
    return firstRow == 1 && lastRow == MaxRows;
}

// Both ends are inclusive. The test needs first <= last on each axis, the order parseArea() leaves
// its areas in.
bool Area::contains(int row, int column) const
{
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
}

QString Area::absoluteAddress() const
{
    if (wholeColumns())
        return u"$%1:$%2"_s.arg(columnLetters(firstColumn), columnLetters(lastColumn));
    const QString first = u"$%1$%2"_s.arg(columnLetters(firstColumn)).arg(firstRow);
    if (rows() == 1 && columns() == 1)
        return first;
    return first + u":$%1$%2"_s.arg(columnLetters(lastColumn)).arg(lastRow);
}

QString Area::address() const
{
    return QString(absoluteAddress()).remove(u'$');
}

// Counts in base 26 with digits 1 to 26 and no zero: 28 gives digit 1, "B", then column 27 / 26 =
// 1 gives "A", so "AB". Zero or less gives an empty string.
QString columnLetters(int column)
{
    QString letters;
    while (column > 0) {
        // The 1 taken off here and in the division makes 26 a plain "Z" (digit 25, then 25 / 26 =
        // 0 ends the loop) and 27 "AA".
        const int digit = (column - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

namespace {

// Callers pass the whole address, not just the area that failed, so the message shows all that was
// given.
[[noreturn]] void invalid(const QString& text)
{
    throw ExportError(u"Endereço de intervalo inválido: \"%1\"."_s.arg(text));
}

int columnNumber(const QString& letters, const QString& text)
{
    int column = 0;
    for (const QChar c : letters) {
        // The inverse of columnLetters(): "AB" is 1, then 1 * 26 + 2 = 28.
        column = column * 26 + (c.toUpper().unicode() - u'A' + 1);
        if (column > MaxColumns)
            invalid(text);
    }
    return column;
}

int rowNumber(const QString& digits, const QString& text)
{
    bool ok = false;
    const int row = digits.toInt(&ok);
    // Row 0 is refused here, since token() lets any digits through.
    if (!ok || row < 1 || row > MaxRows)
        invalid(text);
    return row;
}

/// Reads, from `at`, an optional "$" and then `least` to `most` characters that `take`
/// accepts; those characters, or nothing (and `at` unmoved) when there are too few.
template <typename Accept>
std::optional<QString> token(QStringView part, qsizetype& at, int most, Accept take)
{
    // Works on a copy, so a lone "$" leaves `at` where it was.
    qsizetype i = at;
    if (i < part.size() && part[i] == u'$')
        ++i;
    const qsizetype from = i;
    while (i < part.size() && i - from < most && take(part[i].unicode()))
        ++i;
    if (i == from)
        return std::nullopt;
    at = i;
    return part.mid(from, i - from).toString();
}

bool asciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool asciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// A cell as "$A$1" (each "$" optional): its column letters and row digits.
std::optional<std::pair<QString, QString>> cellToken(QStringView part, qsizetype& at)
{
    // "A:C" has letters but no digit after them; the copy keeps `at` at the start, so parseArea()
    // can read it again as columns.
    qsizetype i = at;
    const auto letters = token(part, i, 3, asciiLetter);
    const auto digits = letters ? token(part, i, 6, asciiDigit) : std::nullopt;
    if (!digits)
        return std::nullopt;
    at = i;
    return std::make_pair(*letters, *digits);
}

/// One area: "A1", "A1:C3" or "A:C", each part with an optional "$". Read by hand: the
/// export names a range for each of its 300 cells' worth of steps, and a first pattern
/// match of a process would cost more than the whole parse.
Area parseArea(const QString& part, const QString& text)
{
    Area area;
    qsizetype at = 0;
    if (const auto cell = cellToken(part, at)) {
        area.firstColumn = columnNumber(cell->first, text);
        area.firstRow = rowNumber(cell->second, text);
        area.lastColumn = area.firstColumn;
        area.lastRow = area.firstRow;
        if (at < part.size()) {
            ++at; // past the ":"
            // In "A1B2" the character passed is "B", not ":", so the area is refused, as is "A1:"
            // with no second cell.
            const auto last = part[at - 1] == u':' ? cellToken(part, at) : std::nullopt;
            if (!last || at != part.size())
                invalid(text);
            area.lastColumn = columnNumber(last->first, text);
            area.lastRow = rowNumber(last->second, text);
        }
    } else {
        at = 0;
        const auto first = token(part, at, 3, asciiLetter);
        const bool colon = first && at < part.size() && part[at] == u':';
        if (colon)
            ++at;
        const auto last = colon ? token(part, at, 3, asciiLetter) : std::nullopt;
        // A column needs both sides: "A" alone is refused, and so is "A:C1", for the "1" left
        // over.
        if (!last || at != part.size())
            invalid(text);
        area.firstColumn = columnNumber(*first, text);
        area.lastColumn = columnNumber(*last, text);
        area.firstRow = 1;
        area.lastRow = MaxRows;
    }
    // Rows and columns are put in order separately, so "C1:A3" becomes A1:C3.
    if (area.firstRow > area.lastRow)
        std::swap(area.firstRow, area.lastRow);
    if (area.firstColumn > area.lastColumn)
        std::swap(area.firstColumn, area.lastColumn);
    return area;
}

} // namespace

std::vector<Area> parseAddress(const QString& text)
{
    std::vector<Area> areas;
    qsizetype from = 0;
    // Runs one past the end to close the last area; the size test comes first so that text[i] is
    // not read there. An empty text or a trailing ";" yields an empty part, which parseArea()
    // refuses by throwing.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u';' || text[i] == u',') {
            areas.push_back(parseArea(text.mid(from, i - from).trimmed(), text));
            from = i + 1;
        }
    }
    return areas;
}

QString spaceSeparated(const std::vector<Area>& areas)
{
    QStringList parts;
    for (const Area& area : areas)
        parts << area.address();
    return parts.join(u' ');
}

} // namespace chart
