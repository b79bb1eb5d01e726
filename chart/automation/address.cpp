// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/address.h"

#include "chart/automation/constants.h"
#include "chart/exporterror.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace chart {

bool Area::wholeColumns() const
{
    return firstRow == 1 && lastRow == MaxRows;
}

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

QString columnLetters(int column)
{
    QString letters;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

namespace {

[[noreturn]] void invalid(const QString& text)
{
    throw ExportError(u"Endereço de intervalo inválido: \"%1\"."_s.arg(text));
}

int columnNumber(const QString& letters, const QString& text)
{
    int column = 0;
    for (const QChar c : letters) {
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
    if (!ok || row < 1 || row > MaxRows)
        invalid(text);
    return row;
}

Area parseArea(const QString& part, const QString& text)
{
    static const QRegularExpression cells(
        u"^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,6})(?::\\$?([A-Za-z]{1,3})\\$?([0-9]{1,6}))?$"_s);
    static const QRegularExpression columns(u"^\\$?([A-Za-z]{1,3}):\\$?([A-Za-z]{1,3})$"_s);

    Area area;
    if (const auto m = cells.match(part); m.hasMatch()) {
        area.firstColumn = columnNumber(m.captured(1), text);
        area.firstRow = rowNumber(m.captured(2), text);
        area.lastColumn = m.hasCaptured(3) ? columnNumber(m.captured(3), text) : area.firstColumn;
        area.lastRow = m.hasCaptured(4) ? rowNumber(m.captured(4), text) : area.firstRow;
    } else if (const auto c = columns.match(part); c.hasMatch()) {
        area.firstColumn = columnNumber(c.captured(1), text);
        area.lastColumn = columnNumber(c.captured(2), text);
        area.firstRow = 1;
        area.lastRow = MaxRows;
    } else {
        invalid(text);
    }
    if (area.firstRow > area.lastRow)
        std::swap(area.firstRow, area.lastRow);
    if (area.firstColumn > area.lastColumn)
        std::swap(area.firstColumn, area.lastColumn);
    return area;
}

} // namespace

std::vector<Area> parseAddress(const QString& text)
{
    static const QRegularExpression separator(u"[;,]"_s);
    std::vector<Area> areas;
    for (const QString& part : text.split(separator))
        areas.push_back(parseArea(part.trimmed(), text));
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
