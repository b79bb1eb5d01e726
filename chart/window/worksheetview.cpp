// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/worksheetview.h"

#include "chart/window/worksheetmodel.h"

#include "chart/automation/workbook.h"

#include <QHeaderView>
#include <QItemSelection>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

constexpr int DigitWidth = 7;  // pixels of a digit of the standard font
constexpr int CellPadding = 5; // pixels a column adds to its characters
constexpr int RowHeight = 20;  // pixels of a row in the standard font

} // namespace

int WorksheetView::columnPixels(double characters)
{
    if (characters <= 0)
        return 0;
    if (characters < 1)
        return int(characters * (DigitWidth + CellPadding) + 0.5);
    return int(characters * DigitWidth + 0.5) + CellPadding;
}

WorksheetView::WorksheetView(std::shared_ptr<const chart::Worksheet> sheet, QWidget* parent)
    : QTableView(parent), m_model(new WorksheetModel(sheet, this))
{
    setModel(m_model);
    setAccessibleName(sheet->Name());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setCornerButtonEnabled(true);

    QFont font(u"Liberation Sans"_s);
    font.setPixelSize(13); // a digit 7 pixels wide, as the widths reckon
    setFont(font);
    setStyleSheet(u"QTableView { gridline-color: #d4d4d4; }"_s);

    // A spreadsheet keeps its selection visible, in a light tint, when it has no focus.
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(0xC6, 0xDB, 0xF0));
        colours.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(colours);

    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setDefaultSectionSize(columnPixels(chart::Worksheet::StandardWidth));
    horizontalHeader()->setHighlightSections(true);
    for (const auto& [column, width] : sheet->columnWidths())
        setColumnWidth(column - 1, columnPixels(width));

    QItemSelection selected;
    for (const chart::Area& area : sheet->selection())
        selected.select(m_model->index(area.firstRow - 1, area.firstColumn - 1),
                        m_model->index(area.lastRow - 1, area.lastColumn - 1));
    const auto [row, column] = sheet->activeCell();
    selectionModel()->setCurrentIndex(m_model->index(row - 1, column - 1), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
}

} // namespace chartwindow
