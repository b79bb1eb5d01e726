// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/application.h"

#include "chart/automation/chartobject.h"
#include "chart/columnwidth.h"
#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/automation/workbook.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chart {

// Drives the export's spreadsheet calls: an application, its workbooks, ranges of cells and chart
// sheets. CreateObject gives an Application without a workbook, so Workbooks().Add() has to run
// before Cells, Columns, Range, Sheets or Charts().Add(), which throw until there is an active
// workbook. A Range keeps the worksheet it was made for and goes on addressing it when another
// sheet becomes active. Charts::Add takes its cells from the selection of the active worksheet, so
// Range::Select comes before it. Workbooks and Charts objects are made anew for each call and hold
// only the shared Application, where the state is.
std::shared_ptr<Application> CreateObject(const QString& progId)
{
    if (progId.compare(u"excel.application"_s, Qt::CaseInsensitive) != 0)
        throw ExportError(u"Não há aplicativo registrado como \"%1\"."_s.arg(progId));
    return std::shared_ptr<Application>(new Application());
}

Range::Range(std::shared_ptr<Worksheet> sheet, std::vector<Area> areas)
    : m_sheet(std::move(sheet)), m_areas(std::move(areas))
{
}

QVariant Range::Value() const
{
    // Needs at least one area, since front() is undefined on an empty vector. For
    // "A2:A101;C2:C101" this reads A2 alone.
    return m_sheet->value(m_areas.front().firstRow, m_areas.front().firstColumn);
}

void Range::setValue(const QVariant& value)
{
    const int type = value.metaType().id();
    // Checked before the first write, so a refused value leaves every cell as it was. A null
    // passes whatever its declared type, because null is how cells are emptied.
    if (!value.isNull() && !isNumber(value) && type != QMetaType::QString && type != QMetaType::Bool)
        throw ExportError(u"Uma célula não aceita um valor do tipo %1."_s.arg(QString::fromLatin1(value.typeName())));
    for (const Area& a : m_areas)
        for (int r = a.firstRow; r <= a.lastRow; ++r)
            for (int c = a.firstColumn; c <= a.lastColumn; ++c)
                m_sheet->setValue(r, c, value);
}

std::shared_ptr<chart::Range> Range::Columns() const
{
    // The areas are passed on unchanged, not widened to whole columns: Columns()->AutoFit() on a
    // range "A1:B5" still throws.
    return std::make_shared<chart::Range>(m_sheet, m_areas);
}

void Range::AutoFit()
{
    // A pass of its own, so that a range mixing whole columns with other areas is refused before
    // any width changes.
    for (const Area& a : m_areas) {
        if (!a.wholeColumns())
            throw ExportError(u"AutoFit só se aplica a colunas inteiras, não a %1."_s.arg(a.address()));
    }
    for (const Area& a : m_areas) {
        for (int c = a.firstColumn; c <= a.lastColumn; ++c) {
            double widest = 0;
            bool any = false;
            // Goes through the cells the sheet lists instead of the 65536 rows of the column; the
            // second part of the key is the column.
            for (const auto& [cell, value] : m_sheet->cells()) {
                if (cell.second == c) {
                    widest = std::max(widest, textWidthPixels(displayedText(value)));
                    // Kept apart from the width, because a cell whose text measures 0 still counts
                    // as content, while a column without cells goes back to the standard width.
                    any = true;
                }
            }
            m_sheet->setColumnWidth(c, any ? std::optional<double>(columnWidthFor(widest)) : std::nullopt);
        }
    }
}

void Range::Select()
{
    // The sheet's link to its workbook can be null, so it is tested before use. The sheets are
    // then compared by identity, not by name.
    const auto book = m_sheet->parent();
    if (!book || book->ActiveSheet() != m_sheet)
        throw ExportError(u"Só se seleciona em uma planilha ativa; \"%1\" não está ativa."_s.arg(m_sheet->Name()));
    m_sheet->setSelection(m_areas);
}

Workbooks::Workbooks(std::shared_ptr<Application> application) : m_application(std::move(application)) {}

std::shared_ptr<Workbook> Workbooks::Add()
{
    auto book = Workbook::create(QDateTime::currentDateTimeUtc());
    m_application->m_workbooks.push_back(book);
    // Earlier workbooks stay in the list, but from here on all addressing goes to the new one.
    m_application->m_active = book;
    return book;
}

int Workbooks::Count() const
{
    return int(m_application->m_workbooks.size());
}

Charts::Charts(std::shared_ptr<Application> application) : m_application(std::move(application)) {}

std::shared_ptr<Chart> Charts::Add()
{
    const auto book = m_application->activeWorkbook([] { return u"Charts.Add"_s; });
    const auto active = book->ActiveSheet();
    // Null when the active sheet is a chart sheet; the chart then gets no areas and no series. As
    // the new chart sheet becomes active, a second Add straight after this one makes such an empty
    // chart.
    auto source = std::dynamic_pointer_cast<Worksheet>(active);
    auto chart = Chart::create(source, source ? source->selection() : std::vector<Area>{});
    book->addChartSheet(chart, active);
    return chart;
}

std::shared_ptr<chart::Workbooks> Application::Workbooks()
{
    return std::make_shared<chart::Workbooks>(shared_from_this());
}

std::shared_ptr<chart::Range> Application::Cells(std::int16_t RowIndex, std::int16_t ColumnIndex)
{
    // The call's text only for a message: the export asks for 300 cells.
    const auto call = [RowIndex, ColumnIndex] { return u"Cells(%1, %2)"_s.arg(RowIndex).arg(ColumnIndex); };
    auto sheet = activeWorksheet(call);
    if (RowIndex < 1 || RowIndex > MaxRows || ColumnIndex < 1 || ColumnIndex > MaxColumns)
        throw ExportError(u"%1: a célula fica fora da planilha."_s.arg(call()));
    return std::make_shared<chart::Range>(sheet, std::vector<Area>{{RowIndex, ColumnIndex, RowIndex, ColumnIndex}});
}

std::shared_ptr<chart::Range> Application::Columns(const QString& address)
{
    auto sheet = activeWorksheet([&address] { return u"Columns(\"%1\")"_s.arg(address); });
    std::vector<Area> areas = parseAddress(address);
    // Only the column bounds of the address count: "A2:C5" becomes rows 1 to 65536 of A to C,
    // which AutoFit accepts as whole columns.
    for (Area& a : areas) {
        a.firstRow = 1;
        a.lastRow = MaxRows;
    }
    return std::make_shared<chart::Range>(sheet, std::move(areas));
}

std::shared_ptr<chart::Range> Application::Range(const QString& address)
{
    // Resolved before the address is read, so without a worksheet the message is about that, even
    // if the address is bad too.
    auto sheet = activeWorksheet([&address] { return u"Range(\"%1\")"_s.arg(address); });
    return std::make_shared<chart::Range>(sheet, parseAddress(address));
}

std::shared_ptr<Sheet> Application::Sheets(const QString& name)
{
    const auto book = activeWorkbook([&name] { return u"Sheets(\"%1\")"_s.arg(name); });
    auto sheet = book->sheet(name);
    if (!sheet)
        throw ExportError(u"A pasta de trabalho não tem uma planilha chamada \"%1\"."_s.arg(name));
    return sheet;
}

std::shared_ptr<chart::Charts> Application::Charts()
{
    return std::make_shared<chart::Charts>(shared_from_this());
}

std::shared_ptr<Workbook> Application::activeWorkbook(const std::function<QString()>& call) const
{
    if (!m_active)
        throw ExportError(u"%1: não há pasta de trabalho aberta."_s.arg(call()));
    return m_active;
}

std::shared_ptr<Worksheet> Application::activeWorksheet(const std::function<QString()>& call) const
{
    // Two different failures: activeWorkbook throws when no workbook is open, and the cast gives
    // null when a chart sheet is active, as it is right after Charts::Add.
    auto sheet = std::dynamic_pointer_cast<Worksheet>(activeWorkbook(call)->ActiveSheet());
    if (!sheet)
        throw ExportError(u"%1: a planilha ativa não é uma planilha de células."_s.arg(call()));
    return sheet;
}

} // namespace chart
