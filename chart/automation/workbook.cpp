// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/workbook.h"

#include "chart/exporterror.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

bool isNumber(const QVariant& value)
{
    if (value.isNull())
        return false;
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

Sheet::Sheet(SheetKind kind, std::weak_ptr<Workbook> workbook, QString name)
    : kind_(kind), workbook_(std::move(workbook)), name_(std::move(name))
{
}

void Sheet::setName(const QString& name)
{
    static const QString forbidden = u":\\/?*[]"_s;
    const bool badCharacter = std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
    // The spreadsheet also refuses a name that begins or ends with an apostrophe (its quote
    // in references); such a file would not open.
    const bool quoteAtEnd = name.startsWith(u'\'') || name.endsWith(u'\'');
    if (name.isEmpty() || name.size() > 31 || badCharacter || quoteAtEnd)
        throw ExportError(u"\"%1\" não serve como nome de planilha: use de 1 a 31 caracteres, sem : \\ / ? * [ ] "
                          "e sem apóstrofo no início ou no fim."_s.arg(name));
    if (const auto book = parent()) {
        const auto other = book->sheet(name);
        if (other && other.get() != this)
            throw ExportError(u"Já existe uma planilha chamada \"%1\"."_s.arg(other->Name()));
    }
    name_ = name;
}

Worksheet::Worksheet(std::weak_ptr<Workbook> workbook, QString name)
    : Sheet(SheetKind::Worksheet, std::move(workbook), std::move(name))
{
}

QVariant Worksheet::value(int row, int column) const
{
    const auto it = cells_.find({row, column});
    return it == cells_.end() ? QVariant() : it->second;
}

void Worksheet::setValue(int row, int column, const QVariant& value)
{
    if (value.isNull())
        cells_.erase({row, column});
    else
        cells_[{row, column}] = value;
}

bool Worksheet::holdsValueIn(const std::vector<Area>& areas) const
{
    return std::any_of(cells_.begin(), cells_.end(), [&](const auto& cell) {
        return std::any_of(areas.begin(), areas.end(),
                           [&](const Area& a) { return a.contains(cell.first.first, cell.first.second); });
    });
}

double Worksheet::columnWidth(int column) const
{
    const auto it = widths_.find(column);
    return it == widths_.end() ? StandardWidth : it->second;
}

void Worksheet::setColumnWidth(int column, std::optional<double> width)
{
    if (width)
        widths_[column] = *width;
    else
        widths_.erase(column);
}

std::pair<int, int> Worksheet::activeCell() const
{
    return {selection_.front().firstRow, selection_.front().firstColumn};
}

void Worksheet::setSelection(std::vector<Area> areas)
{
    if (!areas.empty())
        selection_ = std::move(areas);
}

ChartSheet::ChartSheet(std::weak_ptr<Workbook> workbook, QString name, std::shared_ptr<chart::Chart> chart)
    : Sheet(SheetKind::ChartSheet, std::move(workbook), std::move(name)), chart_(std::move(chart))
{
}

std::shared_ptr<Workbook> Workbook::create(const QDateTime& created)
{
    std::shared_ptr<Workbook> book(new Workbook(created));
    auto first = std::make_shared<Worksheet>(book, u"Plan1"_s);
    book->sheets_.push_back(first);
    book->active_ = first;
    return book;
}

std::shared_ptr<Sheet> Workbook::sheet(const QString& name) const
{
    const auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) {
        return s->Name().compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == sheets_.end() ? nullptr : *it;
}

void Workbook::activate(const std::shared_ptr<Sheet>& sheet)
{
    if (std::find(sheets_.begin(), sheets_.end(), sheet) != sheets_.end())
        active_ = sheet;
}

std::shared_ptr<ChartSheet> Workbook::addChartSheet(std::shared_ptr<chart::Chart> chart,
                                                    const std::shared_ptr<Sheet>& before)
{
    QString name;
    do
        name = u"Gráfico%1"_s.arg(++chartSheetsMade_);
    while (sheet(name));
    auto added = std::make_shared<ChartSheet>(weak_from_this(), name, std::move(chart));
    const auto at = std::find(sheets_.begin(), sheets_.end(), before);
    sheets_.insert(at, added);
    active_ = added;
    return added;
}

} // namespace chart
