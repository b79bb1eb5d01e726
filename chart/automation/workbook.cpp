// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/workbook.h"

#include "chart/exporterror.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

// Keeps a workbook in memory as an ordered list of sheets, with only the filled cells stored. The
// workbook owns its sheets through shared pointers and each sheet points back weakly, so the two
// do not keep each other alive. Workbook::create supplies the first worksheet and addChartSheet
// adds chart sheets; renaming looks the new name up in the workbook, so names stay distinct.
// Number tests go by the stored type: a text such as "12" is not a number.
bool isNumber(const QVariant& value)
{
    // A null variant can still carry a numeric type, which the type test alone would accept.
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
    : m_kind(kind), m_workbook(std::move(workbook)), m_name(std::move(name))
{
}

void Sheet::setName(const QString& name)
{
    static const QString forbidden = u":\\/?*[]"_s;
    const bool badCharacter = std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
    // The spreadsheet also refuses a name that begins or ends with an apostrophe (its quote
    // in references); such a file would not open.
    const bool quoteAtEnd = name.startsWith(u'\'') || name.endsWith(u'\'');
    // Checked before anything is assigned, so a refused name leaves the old one in place.
    if (name.isEmpty() || name.size() > 31 || badCharacter || quoteAtEnd)
        throw ExportError(u"\"%1\" não serve como nome de planilha: use de 1 a 31 caracteres, sem : \\ / ? * [ ] "
                          "e sem apóstrofo no início ou no fim."_s.arg(name));
    if (const auto book = parent()) {
        const auto other = book->sheet(name);
        // The lookup may find this very sheet: renaming "dados" to "Dados" matches itself and is
        // allowed.
        if (other && other.get() != this)
            throw ExportError(u"Já existe uma planilha chamada \"%1\"."_s.arg(other->Name()));
    }
    m_name = name;
}

Worksheet::Worksheet(std::weak_ptr<Workbook> workbook, QString name)
    : Sheet(SheetKind::Worksheet, std::move(workbook), std::move(name))
{
}

QVariant Worksheet::value(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? QVariant() : it->second;
}

void Worksheet::setValue(int row, int column, const QVariant& value)
{
    // Nulls are not stored, so an entry in m_cells means a filled cell; holdsValueIn relies on
    // this and tests positions only.
    if (value.isNull())
        m_cells.erase({row, column});
    else
        m_cells[{row, column}] = value;
}

bool Worksheet::holdsValueIn(const std::vector<Area>& areas) const
{
    return std::any_of(m_cells.begin(), m_cells.end(), [&](const auto& cell) {
        return std::any_of(areas.begin(), areas.end(),
                           [&](const Area& a) { return a.contains(cell.first.first, cell.first.second); });
    });
}

double Worksheet::columnWidth(int column) const
{
    const auto it = m_widths.find(column);
    return it == m_widths.end() ? StandardWidth : it->second;
}

void Worksheet::setColumnWidth(int column, std::optional<double> width)
{
    if (width)
        m_widths[column] = *width;
    else
        m_widths.erase(column);
}

std::pair<int, int> Worksheet::activeCell() const
{
    return {m_selection.front().firstRow, m_selection.front().firstColumn};
}

void Worksheet::setSelection(std::vector<Area> areas)
{
    // An empty list is ignored, which keeps m_selection non-empty, as front() in activeCell
    // requires.
    if (!areas.empty())
        m_selection = std::move(areas);
}

ChartSheet::ChartSheet(std::weak_ptr<Workbook> workbook, QString name, std::shared_ptr<chart::Chart> chart)
    : Sheet(SheetKind::ChartSheet, std::move(workbook), std::move(name)), m_chart(std::move(chart))
{
}

std::shared_ptr<Workbook> Workbook::create(const QDateTime& created)
{
    // The constructor is private, out of reach of std::make_shared. The book needs its shared
    // pointer before the worksheet is made, since the worksheet takes a weak reference from it.
    std::shared_ptr<Workbook> book(new Workbook(created));
    auto first = std::make_shared<Worksheet>(book, u"Plan1"_s);
    book->m_sheets.push_back(first);
    book->m_active = first;
    return book;
}

std::shared_ptr<Sheet> Workbook::sheet(const QString& name) const
{
    const auto it = std::find_if(m_sheets.begin(), m_sheets.end(), [&](const auto& s) {
        return s->Name().compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == m_sheets.end() ? nullptr : *it;
}

void Workbook::activate(const std::shared_ptr<Sheet>& sheet)
{
    if (std::find(m_sheets.begin(), m_sheets.end(), sheet) != m_sheets.end())
        m_active = sheet;
}

std::shared_ptr<ChartSheet> Workbook::addChartSheet(std::shared_ptr<chart::Chart> chart,
                                                    const std::shared_ptr<Sheet>& before)
{
    QString name;
    // The counter only goes up, so a number is not reused once its sheet is renamed: with Gráfico1
    // now called Quelvar, the next is Gráfico2. Names already taken are skipped.
    do
        name = u"Gráfico%1"_s.arg(++m_chartSheetsMade);
    while (sheet(name));
    auto added = std::make_shared<ChartSheet>(weak_from_this(), name, std::move(chart));
    // A null or foreign sheet is not found, and inserting at end() appends.
    const auto at = std::find(m_sheets.begin(), m_sheets.end(), before);
    m_sheets.insert(at, added);
    m_active = added;
    return added;
}

} // namespace chart
